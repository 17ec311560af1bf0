// The one place where a test by link is finished: the core composes its report and makes
// the stored test, under the link's subject and the id the link was given.
#pragma once

#include "link/LinkTest.h"
#include "register/StoredTest.h"
#include "texts/Text.h"

#include <QDateTime>
#include <QLocale>

// The report speaks of the subject in `gender`: GenderOfSex of the link's subject as the
// register records it when the test is finished.
StoredTest FinishLinkTest(const LinkProgress& progress, const Link& link, const TestOrigin& origin,
                          const QDateTime& moment, const QLocale& locale, TextGender gender);
