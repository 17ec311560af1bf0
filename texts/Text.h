// The built-in catalogue of interpretation texts and its lookup.
#pragma once

struct TTextEntry {
    const char* key;      // ASCII key such as "6|+3+4"
    const char* text;     // windows-1251 text, lines ending with a line feed: the masculine
                          // rendering, for a male subject or one of unknown sex
    const char* feminine; // the same text for a female subject
};

// The grammatical gender a report speaks of the subject in.
enum class TextGender { Masculine, Feminine };

// Grouped by table 6 to 14; generated at build time from the sources in texts/.
extern const TTextEntry TextCatalogue[];
extern const int TextCatalogueSize;
// The catalogue's version, worked out from the table when it is generated: 16 hex digits.
extern const char TextCatalogueVersion[];

// The text stored under exactly this key in the given rendering, or nullptr when the
// catalogue has none. Compares bytes as they stand: no trimming, no case folding.
// Allocates nothing.
const char* FindText(const char* key, TextGender gender = TextGender::Masculine);
