// A small file system of its own for a test: a tmpfs that can be filled up or made read-only.
// Mounting needs root (or a user namespace); the object says why when it could not mount.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

// A tmpfs of the given size on a fresh folder, unmounted when the object goes. The process
// moves into a private mount namespace first where the machine allows it, so no mount
// outlives it even if it dies.
class Tmpfs {
public:
    Tmpfs(const QString& where, std::size_t bytes);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    const QString& Path() const { return m_path; }

    bool MakeReadOnly();

    // Fills the file system until a write fails, then frees `leave` bytes of it again;
    // returns the errno that stopped the filling.
    int Fill(const QString& name, std::size_t leave = 0);

private:
    QString m_path;
    std::string m_error;
    bool m_mounted = false;
};
