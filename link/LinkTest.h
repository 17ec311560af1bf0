// A test by link rebuilt from the answers given so far: the answers replay through the
// core's sequencer, which tells what the page must show now. Nothing of a test stays in
// memory between two requests of its page.
#pragma once

#include "cards/Palette.h"
#include "session/TestSession.h"
#include "register/Links.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// What the page shows: cards to choose among, the contradiction question, the test stopped
// by that question's "Закончить" (it can start again), or the end.
struct LinkScreen {
    enum Kind { Cards, Question, Stopped, Done };
    Kind kind = Cards;
    int number = 0;   // the answers taken before it: an answer for this screen names it
    int section = 1;  // 1-7
    int count = 0;    // Cards: 2 or 5 places laid out
    std::array<std::optional<TColor>, 5> cards{}; // the card of each place, none where hidden
    int done = 0;     // progress: choices of an ordinary run made so far, of `total`
    int sectionDone = 0;  // the same within the section, of `sectionTotal`
    int sectionTotal = 0; // the choices of the section: 4 greys, 28 pairs or 6 pairs
    static constexpr int total = 62; // 4 greys, 28 pairs, 5 times 6 pairs
};

struct LinkProgress {
    LinkScreen screen;
    TestSession answered;   // Done: the session as the sequencer left it, before any report
    bool fullScreen = true; // every choice was made in full screen
};

// Replays a link's answers, in order, through the sequencer from a new test. The time of
// each choice is the page's; the shuffles of the pairs are seeded from the time the first
// answer was taken. Nullopt with the reason when an answer does not fit where it stands.
std::optional<LinkProgress> ReplayLinkAnswers(const QList<LinkAnswer>& answers, QString* error);

// Whether an answer of this kind and value fits the screen; empty, or the one-line reason.
QString AnswerFitsScreen(const LinkScreen& screen, LinkAnswer::Kind kind, int value);
