#pragma once

namespace trimwell {

// A callable borrowed for as long as what takes it runs, which the callable
// must outlive: unlike std::function it copies nothing and allocates
// nothing, since a listing calls it for each of hundreds of thousands of
// entries.
template <typename signature>
class function_ref;
template <typename result, typename... arguments>
class function_ref<result(arguments...)> {
 public:
  template <typename callable>
  function_ref(const callable& call)  // NOLINT: made from any lambda
      : object_(&call), call_([](const void* object, arguments... given) {
          return (*static_cast<const callable*>(object))(given...);
        }) {}
  result operator()(arguments... given) const {
    return call_(object_, given...);
  }

 private:
  const void* object_;
  result (*call_)(const void*, arguments...);
};

}  // namespace trimwell
