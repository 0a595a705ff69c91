// std::expected for clang builds (the fuzz tree). libstdc++ 12 hides its <expected> from clang
// 14, whose concepts support is one revision short, yet every library in that tree returns
// std::expected. This header is force-included there and fills the gap with the subset the code
// base uses; g++ builds never see it.
#pragma once

// Laid out by hand: this clang-format mangles requires-clauses.
// clang-format off

#include <version>

#if !defined(__cpp_lib_expected)
// Defines the feature-test macro, so code that checks it treats std::expected as present once this
// header is included.
#define __cpp_lib_expected 202202L

#include <exception>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Wraps an error so that converting it to an expected fills the error alternative rather than the
// value one.
template <class E>
class unexpected {
public:
    // The constraints keep this forwarding constructor from taking over copies of unexpected
    // itself or the in_place_t overload; unexpected<std::string>(s) forwards s to the string
    // constructor.
    template <class G = E>
        requires(!is_same_v<remove_cvref_t<G>, unexpected> && !is_same_v<remove_cvref_t<G>, in_place_t>
            && is_constructible_v<E, G>)
    constexpr explicit unexpected(G&& e) : m_error(std::forward<G>(e)) {}
    template <class... Args>
    constexpr explicit unexpected(in_place_t, Args&&... args) : m_error(std::forward<Args>(args)...) {}

    constexpr const E& error() const& noexcept { return m_error; }
    constexpr E& error() & noexcept { return m_error; }
    // The rvalue overload moves the error out, which is what expected's constructor from an
    // unexpected rvalue relies on.
    constexpr E&& error() && noexcept { return std::move(m_error); }

    template <class G>
    friend constexpr bool operator==(const unexpected& a, const unexpected<G>& b) { return a.error() == b.error(); }

private:
    E m_error;
};

// E is deduced by value, so unexpected(std::string("x")) yields unexpected<std::string>, and a
// string literal decays to unexpected<const char*>.
template <class E>
unexpected(E) -> unexpected<E>;

template <class E>
class bad_expected_access : public exception {
public:
    // Takes E by value; check() passes error() as an lvalue, so the exception holds a copy and the
    // expected keeps its own error.
    explicit bad_expected_access(E e) : m_error(std::move(e)) {}
    const char* what() const noexcept override { return "bad access to std::expected without expected value"; }
    const E& error() const& noexcept { return m_error; }

private:
    E m_error;
};

struct unexpect_t {
    // The explicit default constructor keeps a bare {} from converting to the tag.
    explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect {};

// Holds the value at variant index 0 and the error at index 1, so every query reduces to the
// variant's index and get_if.
template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // Only available when T is default constructible; the result holds a value-initialized T.
    constexpr expected()
        requires is_default_constructible_v<T>
        : m_state(in_place_index<0>)
    {
    }
    // Not explicit, so a function returning expected can return a plain T; the excluded types
    // select their own overloads instead.
    template <class U = T>
        requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t>
            && !is_same_v<remove_cvref_t<U>, unexpect_t> && is_constructible_v<T, U>)
    constexpr expected(U&& value) : m_state(in_place_index<0>, std::forward<U>(value))
    {
    }
    // Builds E from the wrapped error of another error type G; the copy and move forms differ only
    // in whether that error is moved.
    template <class G>
    constexpr expected(const unexpected<G>& e) : m_state(in_place_index<1>, e.error())
    {
    }
    template <class G>
    constexpr expected(unexpected<G>&& e) : m_state(in_place_index<1>, std::move(e).error())
    {
    }
    template <class... Args>
    constexpr explicit expected(in_place_t, Args&&... args) : m_state(in_place_index<0>, std::forward<Args>(args)...)
    {
    }
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args) : m_state(in_place_index<1>, std::forward<Args>(args)...)
    {
    }

    // Reads the variant index: 0 means a value.
    constexpr bool has_value() const noexcept { return m_state.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // The unchecked accessors require has_value(); with an error, get_if yields a null pointer.
    constexpr const T* operator->() const noexcept { return std::get_if<0>(&m_state); }
    constexpr T* operator->() noexcept { return std::get_if<0>(&m_state); }
    constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&m_state); }
    constexpr T& operator*() & noexcept { return *std::get_if<0>(&m_state); }
    constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&m_state)); }

    // The checked accessors throw bad_expected_access carrying a copy of the error instead of
    // returning a reference.
    constexpr const T& value() const&
    {
        check();
        return **this;
    }
    constexpr T& value() &
    {
        check();
        return **this;
    }
    constexpr T&& value() &&
    {
        check();
        return std::move(**this);
    }
    // Requires !has_value(), the mirror of the value accessors.
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&m_state); }
    constexpr E& error() & noexcept { return *std::get_if<1>(&m_state); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&m_state)); }

    // Returns a copy: holding an error, value_or(0) on an expected<int, std::string> gives 0 and
    // leaves the error alone.
    template <class U>
    constexpr T value_or(U&& other) const&
    {
        return has_value() ? **this : static_cast<T>(std::forward<U>(other));
    }
    template <class U>
    constexpr T value_or(U&& other) &&
    {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(other));
    }

    // Replaces whatever is held, error included, with a freshly built T.
    template <class... Args>
    constexpr T& emplace(Args&&... args)
    {
        return m_state.template emplace<0>(std::forward<Args>(args)...);
    }

    // Differing states compare unequal; equal states compare values or errors with their own ==.
    template <class T2, class E2>
    friend constexpr bool operator==(const expected& a, const expected<T2, E2>& b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return a.has_value() ? *a == *b : a.error() == b.error();
    }
    // The requires-clause excludes types that declare error_type, so comparing two expecteds takes
    // the overload above rather than this one.
    template <class T2>
        requires(!requires { typename T2::error_type; })
    friend constexpr bool operator==(const expected& a, const T2& v)
    {
        return a.has_value() && *a == v;
    }
    template <class E2>
    friend constexpr bool operator==(const expected& a, const unexpected<E2>& e)
    {
        return !a.has_value() && a.error() == e.error();
    }

private:
    constexpr void check() const
    {
        if (!has_value())
            throw bad_expected_access<E>(error());
    }
    variant<T, E> m_state;
};

// Without a T, the bool m_error records the state, and the variant holds either monostate or the
// error.
template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // Success: the variant starts as monostate.
    constexpr expected() noexcept : m_error(false) {}
    template <class G>
    constexpr expected(const unexpected<G>& e) : m_error(true), m_state(in_place_index<1>, e.error())
    {
    }
    template <class G>
    constexpr expected(unexpected<G>&& e) : m_error(true), m_state(in_place_index<1>, std::move(e).error())
    {
    }
    constexpr explicit expected(in_place_t) noexcept : m_error(false) {}
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args)
        : m_error(true), m_state(in_place_index<1>, std::forward<Args>(args)...)
    {
    }

    constexpr bool has_value() const noexcept { return !m_error; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Nothing to return; only value() checks, throwing when an error is held.
    constexpr void operator*() const noexcept {}
    constexpr void value() const
    {
        if (!has_value())
            throw bad_expected_access<E>(error());
    }
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&m_state); }
    constexpr E& error() & noexcept { return *std::get_if<1>(&m_state); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&m_state)); }
    // Drops any stored error and clears the flag, keeping the two members in step.
    constexpr void emplace() noexcept
    {
        m_state.template emplace<0>();
        m_error = false;
    }

    // Two successes compare equal; two errors compare with their own ==.
    template <class E2>
    friend constexpr bool operator==(const expected& a, const expected<void, E2>& b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return a.has_value() || a.error() == b.error();
    }
    template <class E2>
    friend constexpr bool operator==(const expected& a, const unexpected<E2>& e)
    {
        return !a.has_value() && a.error() == e.error();
    }

private:
    // Must agree with m_state's index; every constructor and emplace sets both.
    bool m_error;
    variant<monostate, E> m_state;
};

}

#endif
