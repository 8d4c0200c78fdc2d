#pragma once

#include <coroutine>

// Resumes a suspended coroutine from the event loop, once the code running now has returned.
// An awaiter whose wake-up comes from a signal resumes through this: the coroutine may then
// delete or change the object that sent the signal (close a dialog, drop a window) without
// pulling it away from under the sender's own code that is still on the stack.
void resumeLater(std::coroutine_handle<> handle);
