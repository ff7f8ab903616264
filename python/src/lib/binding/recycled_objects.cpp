#include "binding/recycled_objects.hpp"

#include <cstdlib>
#include <cstring>

#include "core/address_sanitizer.hpp"

namespace wexla::binding {

namespace {

constexpr std::size_t kKeptBlocks = 64;

struct Link {
    Link* next;
};

// This thread's kept blocks: a stack threaded through the blocks
// themselves, all of the size of the one class that uses them. Plain data,
// so that reaching it costs no initialisation check; a guard made with the
// first kept block frees them when the thread ends.
struct BlockStack {
    Link* top;
    std::size_t count;
    bool guarded;
    bool torn_down;
};
thread_local BlockStack stack{};

struct StackGuard {
    ~StackGuard() {
        stack.torn_down = true;
        while (stack.top != nullptr) {
            Link* next = stack.top->next;
            std::free(stack.top);
            stack.top = next;
        }
    }
};

[[gnu::noinline]] void guard_stack() {
    thread_local StackGuard guard;
    stack.guarded = true;
}

}  // namespace

PyObject* recycled_alloc(PyTypeObject* type, Py_ssize_t items) {
    if (items != 0 || type->tp_itemsize != 0) {
        PyErr_SetString(PyExc_SystemError, "recycled objects have no items");
        return nullptr;
    }
    void* block = stack.top;
    if (block != nullptr) {
        stack.top = stack.top->next;
        --stack.count;
    } else {
        block = std::malloc(static_cast<std::size_t>(type->tp_basicsize));
        if (block == nullptr) return PyErr_NoMemory();
    }
    // The header fields that the interpreter's own allocation would leave
    // cleared (flags and, on free-threaded builds, the lock and GC bits).
    std::memset(block, 0, sizeof(PyObject));
    return PyObject_Init(static_cast<PyObject*>(block), type);
}

void recycled_free(void* object) {
    if (kAddressSanitized || stack.count == kKeptBlocks || stack.torn_down) {
        std::free(object);
        return;
    }
    if (!stack.guarded) guard_stack();
    auto* link = static_cast<Link*>(object);
    link->next = stack.top;
    stack.top = link;
    ++stack.count;
}

}  // namespace wexla::binding
