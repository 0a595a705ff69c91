// A state map: ids to values behind one plain mutex, shared by every command.
//
// Unusable maps. A command that ends abnormally (an exception, not an error answer) while it
// holds a map leaves that map unusable for the rest of the run: its entries may be half-changed.
// Every later lock() finds it unusable, releases it at once and answers nothing; the command then
// gives its fixed refusal text. Nothing clears the condition.
//
// Lock order. Maps held together are taken in the order Pending, Open, Imports; Paths is never
// held together with another map. Debug builds check this on every lock (a violation aborts), so
// a deadlock-prone body is caught by the first test that runs it.
#pragma once

#include <atomic>
#include <cassert>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tenodorix {

// The maps' places in the lock order; Paths stands apart.
enum class LockRank : unsigned { Pending = 1u << 0, Open = 1u << 1, Imports = 1u << 2, Paths = 1u << 3 };

namespace detail {

// The ranks of the maps this thread holds.
inline thread_local unsigned held_ranks = 0;

// Whether taking a map of this rank keeps the order, given what the thread holds.
constexpr bool may_take(unsigned held, LockRank rank)
{
    auto bit = static_cast<unsigned>(rank);
    if (rank == LockRank::Paths)
        return held == 0;
    if (held & static_cast<unsigned>(LockRank::Paths))
        return false;
    return (held & ~(bit - 1)) == 0; // nothing held at this rank or after it
}

}

template <class Value>
class StateMap {
public:
    using Entries = std::unordered_map<std::string, Value>;

    // The map's entries under its lock. Destroying the guard while an exception unwinds marks
    // the map unusable before the lock is released.
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard(Guard&& other) noexcept
            : m_map(std::exchange(other.m_map, nullptr))
            , m_lock(std::move(other.m_lock))
            , m_exceptions(other.m_exceptions)
        {
        }
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (!m_map)
                return;
            if (std::uncaught_exceptions() > m_exceptions)
                m_map->m_unusable.store(true);
            detail::held_ranks &= ~static_cast<unsigned>(m_map->m_rank);
        }

        Entries& operator*() const { return m_map->m_entries; }
        Entries* operator->() const { return &m_map->m_entries; }

        // The value under the id, or null.
        Value* find(const std::string& id) const
        {
            auto found = m_map->m_entries.find(id);
            return found == m_map->m_entries.end() ? nullptr : &found->second;
        }

    private:
        friend class StateMap;
        explicit Guard(StateMap& map) : m_map(&map), m_lock(map.m_mutex), m_exceptions(std::uncaught_exceptions())
        {
            detail::held_ranks |= static_cast<unsigned>(map.m_rank);
        }

        StateMap* m_map;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    explicit StateMap(LockRank rank) : m_rank(rank) { }
    StateMap(const StateMap&) = delete;
    StateMap& operator=(const StateMap&) = delete;

    // Takes the map, waiting as long as it takes; nothing when it is unusable.
    [[nodiscard]] std::optional<Guard> lock()
    {
        assert(detail::may_take(detail::held_ranks, m_rank) && "state maps taken out of order");
        Guard guard(*this);
        if (m_unusable.load())
            return std::nullopt;
        return std::optional<Guard>(std::move(guard));
    }

    [[nodiscard]] bool unusable() const { return m_unusable.load(); }

private:
    const LockRank m_rank;
    std::mutex m_mutex;
    Entries m_entries;
    std::atomic<bool> m_unusable { false };
};

}
