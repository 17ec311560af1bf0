/*
 * Loads the library in the constructor and words the two failures, a failed load and a missing
 * function, into the error that makes later Take calls return early.
 */
#include "platform/SharedLibrary.h"

namespace platform {

SharedLibrary::SharedLibrary(const QString& fileName, const QString& what) : m_library(fileName), m_what(what)
{
    if (!m_library.load())
        m_error = QStringLiteral("cannot load %1: %2").arg(m_what, m_library.errorString());
}

void SharedLibrary::Missing(const char* name)
{
    m_error = QStringLiteral("%1 %2 has no %3").arg(m_what, m_library.fileName(), QString::fromLatin1(name));
}

} // namespace platform
