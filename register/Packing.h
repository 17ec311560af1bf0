// How a test's two large parts are kept: its answer record and its report, each a zstd
// frame. The report is packed against a dictionary of the interpretation texts it is
// composed from, which shrinks it about sevenfold; the dictionary itself is kept in the
// register beside the tests packed with it, so that a report unpacks to the same bytes
// whatever texts a later program holds.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

// The dictionary this program packs reports with: its catalogue's texts, one after another,
// each in both renderings where they differ.
QByteArray CatalogueDictionary();

// Packs and unpacks on one connection (not shared between threads), with the dictionaries
// of its register by their ids.
class Packer {
public:
    Packer();
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    bool HasDictionary(qint64 id) const;
    void AddDictionary(qint64 id, const QByteArray& bytes); // prepared once for every frame

    // A frame of `bytes`, against a dictionary added before (none: without one).
    QByteArray Pack(const QByteArray& bytes, std::optional<qint64> dictionary);
    // The same frame packed with a context of the caller's: several threads may pack at once,
    // each with its own context, while no dictionary is added.
    class Context {
    public:
        Context();
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

    private:
        friend class Packer;
        void* m_zstd;
    };
    QByteArray Pack(const QByteArray& bytes, std::optional<qint64> dictionary, Context& context) const;
    // The bytes of a frame, or nullopt when it is damaged, its dictionary is unknown or it
    // was packed against another.
    std::optional<QByteArray> Unpack(const QByteArray& frame, std::optional<qint64> dictionary);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
