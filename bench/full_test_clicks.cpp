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
    StartTest(host);
    const int greys[4] = {0, 1, 2, 3};
    PlayGreys(host, greys);
    const int preference[8] = {3, 4, 2, 1, 5, 0, 6, 7};
    PlayEightColours(host, preference);
    const int ranks[4] = {3, 1, 2, 0};
    for (int s = 0; s < 5; ++s)
        PlayFourColourSection(host, ranks);
    for (int i = 0; i < host.clicked.size(); ++i)
        std::printf(i ? ",%d" : "%d", host.clicked[i]);
    std::printf("\n");
    return 0;
}
