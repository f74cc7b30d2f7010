#pragma once
// The engine's work with the GIL released, taken back after it, for every module of the package.

#include <pybind11/pybind11.h>

#include <cxxabi.h>

#include <type_traits>

namespace lcfit::python {

// Python ends a daemon thread that asks for the GIL while the interpreter exits by unwinding its
// stack (pthread_exit); that unwinding must pass, and the GIL is not asked for again on its way
// (from a destructor, as pybind11's gil_scoped_release does, it would end the whole process).
template <typename Work>
auto withoutGil(Work&& work) {
  PyThreadState* const state = PyEval_SaveThread();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      PyEval_RestoreThread(state);
    } else {
      auto result = work();
      PyEval_RestoreThread(state);
      return result;
    }
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    PyEval_RestoreThread(state);
    throw;
  }
}

}  // namespace lcfit::python
