// The process's locale from the environment, as QCoreApplication sets it in every program of
// the package. A GoogleTest program has none, so the C library would stay in "C" whatever
// LC_ALL says: including this header sets it before the first test. ctest runs the exports'
// and the connection messages' tests under C and again under LC_ALL=ru_RU.UTF-8, where the
// C library writes a decimal comma and libpq speaks Russian.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

class LocaleFromEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* wanted = std::getenv("LC_ALL");
        ASSERT_TRUE(std::setlocale(LC_ALL, "")) << "the locale " << (wanted ? wanted : "") << " is missing: tools/ru-locale.sh";
        if (wanted && std::string(wanted).rfind("ru_RU", 0) == 0) {
            ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the C library's numbers under " << wanted;
        }
    }
};

inline ::testing::Environment* const localeFromEnvironment = ::testing::AddGlobalTestEnvironment(new LocaleFromEnvironment);
