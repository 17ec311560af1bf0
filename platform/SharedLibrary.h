// A library the program loads by its name when it first needs it, and the functions it takes
// from it: the library stays loaded for the rest of the run, so the functions are kept.
#pragma once

#include <QLibrary>
#include <QString>

namespace platform {

class SharedLibrary {
public:
    // Loads the library by its file name; `what` names it in the reasons ("the package library").
    SharedLibrary(const QString& fileName, const QString& what);

    // Points `function` at the library's function `name`; after the first one missing (or a
    // library that did not load) it takes no more and the reason says which.
    template <class Function>
    void Take(Function*& function, const char* name)
    {
        if (!m_error.isEmpty())
            return;
        function = reinterpret_cast<Function*>(m_library.resolve(name));
        if (!function)
            Missing(name);
    }

    // Empty once the library is loaded and every function asked for found.
    QString Error() const { return m_error; }

private:
    void Missing(const char* name);

    QLibrary m_library;
    QString m_what;
    QString m_error;
};

} // namespace platform
