// Where the windows start to call answers too fast or a test too short: the settings
// "test/fastChoiceMs" and "test/shortTestSeconds", with the program's defaults when unset.
#pragma once

#include "validity/Validity.h"

ValidityLimits ValidityLimitsSetting();
