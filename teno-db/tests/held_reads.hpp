// A file layer for SQLite that holds one read of a file's later pages until its connection is
// interrupted, so that a test can act while a single step of a statement is under way (a table's
// count reads all its pages in one), and counts the bytes read through it. It is the default layer
// for its life: declare it before anything that opens a file through it, so that it outlives them.
// It also notes every connection opened meanwhile, for a read on a connection the test cannot name
// (one the program opens for itself).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

namespace teno_db_test {

class HeldReads {
public:
    HeldReads()
    {
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "held-reads";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &HeldReads::open;
        EXPECT_EQ(sqlite3_vfs_register(&m_vfs, 1), SQLITE_OK);
        EXPECT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HeldReads::opened)), SQLITE_OK);
    }
    ~HeldReads()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&HeldReads::opened));
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    // The next read at `from` bytes or beyond waits until `connection` is interrupted, or for
    // `longest` at most (so that a test of a read that is never interrupted ends, and fails).
    void hold(sqlite3* connection, sqlite3_int64 from, std::chrono::milliseconds longest)
    {
        std::lock_guard lock(m_mutex);
        m_connection = connection;
        m_from = from;
        m_longest = longest;
        m_armed = true;
    }

    // The same, for a read on any connection: it waits until any connection opened meanwhile is
    // interrupted.
    void hold_any(sqlite3_int64 from, std::chrono::milliseconds longest) { hold(nullptr, from, longest); }

    // The bytes read from files through this layer so far.
    std::uint64_t read_bytes() const { return m_read_bytes; }

    // Waits up to `wait` for the read to be held; true when it is.
    bool wait_held(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, wait, [&] { return m_holding; });
    }

private:
    struct File {
        sqlite3_file base;
        HeldReads* owner;
        sqlite3_file* real;
    };

    // What a connection's client data holds, to forget it as it closes.
    struct Opened {
        HeldReads* owner;
        sqlite3* connection;
    };

    static int opened(sqlite3* connection, char**, const sqlite3_api_routines*)
    {
        sqlite3_vfs* vfs = sqlite3_vfs_find("held-reads");
        if (!vfs)
            return SQLITE_OK;
        auto* self = static_cast<HeldReads*>(vfs->pAppData);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_opened.insert(connection);
        }
        sqlite3_set_clientdata(connection, "held-reads", new Opened { self, connection }, [](void* data) {
            auto* note = static_cast<Opened*>(data);
            {
                std::lock_guard lock(note->owner->m_mutex);
                note->owner->m_opened.erase(note->connection);
            }
            delete note;
        });
        return SQLITE_OK;
    }

    // Whether the held read may go on. The lock is held, so no noted connection closes meanwhile.
    bool interrupted() const
    {
        if (m_connection)
            return sqlite3_is_interrupted(m_connection) != 0;
        return std::any_of(m_opened.begin(), m_opened.end(), [](sqlite3* c) { return sqlite3_is_interrupted(c) != 0; });
    }

    void maybe_hold(sqlite3_int64 offset)
    {
        std::unique_lock lock(m_mutex);
        if (!m_armed || offset < m_from)
            return;
        m_armed = false;
        m_holding = true;
        m_changed.notify_all();
        const auto end = std::chrono::steady_clock::now() + m_longest;
        while (!interrupted() && std::chrono::steady_clock::now() < end)
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        m_holding = false;
    }

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out)
    {
        auto* self = static_cast<HeldReads*>(vfs->pAppData);
        auto* held = reinterpret_cast<File*>(file);
        std::memset(held, 0, sizeof(File));
        held->owner = self;
        held->real = reinterpret_cast<sqlite3_file*>(held + 1);
        const int rc = self->m_real->xOpen(self->m_real, name, held->real, flags, out);
        if (held->real->pMethods)
            held->base.pMethods = &methods;
        return rc;
    }

    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        HeldReads* owner = reinterpret_cast<File*>(file)->owner;
        owner->maybe_hold(offset);
        owner->m_read_bytes += static_cast<std::uint64_t>(amount);
        return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
    }

    static constexpr sqlite3_io_methods methods = {
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        &HeldReads::read,
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return real(f)->pMethods->xFetch(real(f), o, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };

    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs {};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    sqlite3* m_connection = nullptr; // none: any connection in m_opened
    std::set<sqlite3*> m_opened;
    sqlite3_int64 m_from = 0;
    std::chrono::milliseconds m_longest { 0 };
    bool m_armed = false;
    bool m_holding = false;
    std::atomic<std::uint64_t> m_read_bytes = 0;
};

}
