// The one owner of a resource the system hands out by value and takes back
// with a call of its own: a descriptor, a handle. Move-only; it closes what
// it holds exactly once, when it is reset or destroyed, and a move leaves
// the source holding nothing. Each platform names its kinds over it (its
// `Traits`: the value that means none, and the close), and its raw closes
// are written there and nowhere else (.ci/check-owners).
#pragma once

#include <utility>

namespace sumcheck {

// `Traits` gives `Value`, `static Value none()`, `static bool is_none(Value)`
// and `static void close(Value)`, which is called on held values only.
template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() noexcept = default;
  explicit UniqueResource(Value value) noexcept : value_(value) {}
  ~UniqueResource() { reset(); }

  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return !Traits::is_none(value_); }

  // Hands the value over unclosed; the owner then holds none.
  [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::none()); }

  // Closes the value held, if any, and holds `value` instead. Uses nothing
  // but the close itself, so that it may run in a forked child.
  void reset(Value value = Traits::none()) noexcept {
    const Value old = std::exchange(value_, value);
    if (!Traits::is_none(old) && old != value) Traits::close(old);
  }

 private:
  Value value_ = Traits::none();
};

}  // namespace sumcheck
