#pragma once

#include <functional>
#include <optional>

namespace vellora::test
{
/** While it lives, every fsync() this test program makes, on any thread, is
    first shown to the watcher, with the descriptor it syncs: the moment a
    save's data is written (the temporary file synced) and the moment its
    folder is synced after the move. The watcher may answer for the system
    with an error, which the caller then gets as fsync's own (errno), or
    let the sync go ahead. One at a time.
*/
class SyncWatch
{
public:
    /** Told each descriptor about to be synced; returns an errno value to
        fail the sync with, or nothing to sync it. Must not sync anything itself. */
    using Watcher = std::function<std::optional<int> (int descriptor)>;

    explicit SyncWatch (Watcher watcher);
    ~SyncWatch();

    SyncWatch (const SyncWatch&) = delete;
    SyncWatch& operator= (const SyncWatch&) = delete;

private:
    Watcher watcher;
};
} // namespace vellora::test
