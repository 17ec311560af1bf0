#include "link/LinkFinish.h"

#include "report/Diag.h"

StoredTest FinishLinkTest(const LinkProgress& progress, const Link& link, const TestOrigin& origin,
                          const QDateTime& moment, const QLocale& locale)
{
    // Composing reorders the shade rows of the session it is given: a copy is.
    TestSession composed = progress.answered;
    const ReportLines report = ComposeReportLines(composed, moment, locale);
    StoredTest test = MakeStoredTest(progress.answered, report, moment, locale);
    test.id = link.testId;
    test.subjectId = link.subjectId;
    test.origin = origin;
    return test;
}
