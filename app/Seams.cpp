/*
 * Holds the one shared Queues object, built on first call.
 */
#include "app/Seams.h"

namespace seams {

Queues& Get()
{
    static Queues queues;
    return queues;
}

} // namespace seams
