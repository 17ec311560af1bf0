/*
 * Turns a link's answered test into a stored one: FinishTest composes it, then the link's ids and
 * the origin are set.
 */
#include "link/LinkFinish.h"

#include "register/FinishedTest.h"

StoredTest FinishLinkTest(const LinkProgress& progress, const Link& link, const TestOrigin& origin,
                          const QDateTime& moment, const QLocale& locale, TextGender gender)
{
    StoredTest test = FinishTest(progress.answered, moment, locale, gender).stored;
    test.id = link.testId;
    test.subjectId = link.subjectId;
    test.origin = origin;
    return test;
}
