// A file system for SQLite whose disk fills up or breaks on demand: it wraps the default one and,
// while it lives, is the default itself, so a Db opened meanwhile writes through it. Once
// triggered, after a given number of writes more to a database file, a full disk refuses every
// write that would make a file longer (writing over what a file holds still works, as on a real
// disk), and a broken one refuses every write.
#pragma once

#include <sqlite3.h>

#include <cstring>

namespace teno_db_test {

class FailingWrites {
public:
    FailingWrites()
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "failing-writes";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = open;
        m_vfs.pNext = nullptr;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FailingWrites()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_self = nullptr;
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    enum class Failure { Full, Broken };

    // After `writes` more writes to a database file, writes fail as `failure` says.
    void fail_after(int writes, Failure failure = Failure::Full)
    {
        m_left = writes;
        m_failure = failure;
        m_failing = writes == 0;
    }
    // Every write goes through again.
    void mend()
    {
        m_failing = false;
        m_left = -1;
    }
    bool failed() const { return m_failing; }

private:
    struct File {
        sqlite3_file base;
        bool main_db;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return self(f)->real(); }

    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        FailingWrites& w = *s_self;
        if (self(f)->main_db && w.m_left > 0 && --w.m_left == 0) {
            w.m_failing = true;
        } else if (w.m_failing) {
            if (w.m_failure == Failure::Broken)
                return SQLITE_IOERR_WRITE;
            sqlite3_int64 size = 0;
            if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK || offset + amount > size)
                return SQLITE_FULL;
        }
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags)
    {
        FailingWrites& w = *s_self;
        File* file = self(f);
        std::memset(file, 0, sizeof(File));
        int rc = w.m_real->xOpen(w.m_real, name, file->real(), flags, out_flags);
        if (rc != SQLITE_OK || !file->real()->pMethods)
            return rc;
        file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        (void)vfs;
        // The wrapper's methods are the real ones with xWrite replaced and every call forwarded.
        const sqlite3_io_methods* r = file->real()->pMethods;
        w.m_methods.iVersion = r->iVersion;
        w.m_methods.xClose = [](sqlite3_file* g) { return real(g)->pMethods->xClose(real(g)); };
        w.m_methods.xRead = [](sqlite3_file* g, void* data, int amount, sqlite3_int64 offset) {
            return real(g)->pMethods->xRead(real(g), data, amount, offset);
        };
        w.m_methods.xWrite = write;
        w.m_methods.xTruncate = [](sqlite3_file* g, sqlite3_int64 size) {
            const bool broken = s_self->m_failing && s_self->m_failure == Failure::Broken;
            return broken ? SQLITE_IOERR_TRUNCATE : real(g)->pMethods->xTruncate(real(g), size);
        };
        w.m_methods.xSync = [](sqlite3_file* g, int flags) { return real(g)->pMethods->xSync(real(g), flags); };
        w.m_methods.xFileSize = [](sqlite3_file* g, sqlite3_int64* size) {
            return real(g)->pMethods->xFileSize(real(g), size);
        };
        w.m_methods.xLock = [](sqlite3_file* g, int level) { return real(g)->pMethods->xLock(real(g), level); };
        w.m_methods.xUnlock = [](sqlite3_file* g, int level) { return real(g)->pMethods->xUnlock(real(g), level); };
        w.m_methods.xCheckReservedLock = [](sqlite3_file* g, int* out) {
            return real(g)->pMethods->xCheckReservedLock(real(g), out);
        };
        w.m_methods.xFileControl = [](sqlite3_file* g, int op, void* arg) {
            return real(g)->pMethods->xFileControl(real(g), op, arg);
        };
        w.m_methods.xSectorSize = [](sqlite3_file* g) { return real(g)->pMethods->xSectorSize(real(g)); };
        w.m_methods.xDeviceCharacteristics = [](sqlite3_file* g) {
            return real(g)->pMethods->xDeviceCharacteristics(real(g));
        };
        w.m_methods.xShmMap = [](sqlite3_file* g, int region, int size, int extend, void volatile** out) {
            return real(g)->pMethods->xShmMap(real(g), region, size, extend, out);
        };
        w.m_methods.xShmLock = [](sqlite3_file* g, int offset, int n, int flags) {
            return real(g)->pMethods->xShmLock(real(g), offset, n, flags);
        };
        w.m_methods.xShmBarrier = [](sqlite3_file* g) { real(g)->pMethods->xShmBarrier(real(g)); };
        w.m_methods.xShmUnmap = [](sqlite3_file* g, int drop) { return real(g)->pMethods->xShmUnmap(real(g), drop); };
        w.m_methods.xFetch = [](sqlite3_file* g, sqlite3_int64 offset, int amount, void** out) {
            return real(g)->pMethods->xFetch(real(g), offset, amount, out);
        };
        w.m_methods.xUnfetch = [](sqlite3_file* g, sqlite3_int64 offset, void* p) {
            return real(g)->pMethods->xUnfetch(real(g), offset, p);
        };
        file->base.pMethods = &w.m_methods;
        return SQLITE_OK;
    }

    static inline FailingWrites* s_self = nullptr;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs {};
    sqlite3_io_methods m_methods {};
    int m_left = -1;
    Failure m_failure = Failure::Full;
    bool m_failing = false;
};

}
