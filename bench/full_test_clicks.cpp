// Prints the clicks of a whole test without repeats for the shuffle seeded by 77, in the
// form tintoral-cli run --time 77 --clicks takes.
#include "cards/Sequencer.h"
#include "scoring/Lusher.h"
#include "tests/TestHosts.h"

#include <cstdio>

int main()
{
    RecordingHost host;
    host.seconds = 77;
    PlayWholeTest(host);
    for (int i = 0; i < host.clicked.size(); ++i)
        std::printf(i ? ",%d" : "%d", host.clicked[i]);
    std::printf("\n");
    return 0;
}
