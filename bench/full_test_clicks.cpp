// Prints the clicks of a whole test without repeats for the shuffle seeded by 77, in the
// form tintoral-cli run --time 77 --clicks takes.
#include "session/Sequencer.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"

#include <cstdio>

int main()
{
    RecordingHost host;
    host.seconds = 77;
    PlayWholeTest(host);
    const char* separator = "";
    for (const TRecordEvent& event : host.Session.Record.events)
        if (event.kind == TRecordEvent::Choice) {
            std::printf("%s%d", separator, event.value);
            separator = ",";
        }
    std::printf("\n");
    return 0;
}
