/*
 * Scans the catalogue from its start for an equal key; the first match wins, a null key finds
 * nothing.
 */
#include "texts/Text.h"

#include <cstring>

const char* FindText(const char* key, TextGender gender)
{
    if (key == nullptr)
        return nullptr;
    for (int i = 0; i < TextCatalogueSize; ++i)
        if (std::strcmp(TextCatalogue[i].key, key) == 0)
            return gender == TextGender::Feminine ? TextCatalogue[i].feminine : TextCatalogue[i].text;
    return nullptr;
}
