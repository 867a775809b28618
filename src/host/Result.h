#pragma once
// The one completion convention for asynchronous work: a callback that receives a Result, either a
// value or an error. Server calls use HttpError as the error, host facilities an error text.
// Callbacks always run on the GUI thread and never from inside the call that started the work.
#include <QString>
#include <functional>
#include <utility>
#include <variant>

namespace kavro {

struct Unit { };

template <typename T, typename E = QString> class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_data); }
    T& value() { return std::get<0>(m_data); }
    const E& error() const { return std::get<1>(m_data); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> i, V&& v)
        : m_data(i, std::forward<V>(v))
    {
    }
    std::variant<T, E> m_data;
};

template <typename T, typename E = QString> using Callback = std::function<void(Result<T, E>)>;

} // namespace kavro
