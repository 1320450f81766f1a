#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

//==============================================================================
/**
    A borrowed reference to something that reads audio by position: called as
    (start, frameCount, channels, numChannels), it must fill frameCount frames
    of each of the numChannels channel buffers with the audio that starts at
    sample `start` of the recording's own timeline.

    The renderer and every stage of a render chain pull their input through
    one of these on the audio and read-ahead threads, once or twice per block,
    so calling it must cost no more than an indirect call: it holds a pointer
    to the callable and a pointer to a function that invokes it, never
    allocates and never copies the callable. A std::function could allocate
    when it is made and hides the same indirection; a template parameter would
    leak every chain stage's type into the stages that read it.

    Because it does not own the callable, it binds only to named objects
    (lvalues), never to a temporary: name the lambda first, then pass it.
    The callable must outlive every reader made from it.

    Copying a BlockReader copies the reference; it is cheap and allowed.
*/
class BlockReader
{
public:
    /** An empty reader; calling it does nothing. */
    BlockReader() noexcept = default;

    /** Refers to a callable object taking (std::int64_t, std::int32_t,
        float* const*, std::int32_t). The object must stay alive as long as
        this reader (or a copy of it) is used.
    */
    template <typename Callable>
        requires (std::is_lvalue_reference_v<Callable>
                  && ! std::is_same_v<std::remove_cvref_t<Callable>, BlockReader>
                  && std::is_invocable_v<Callable, std::int64_t, std::int32_t, float* const*, std::int32_t>)
    BlockReader (Callable&& callable) noexcept // NOLINT: implicit on purpose, like a function reference
        : object (const_cast<void*> (static_cast<const void*> (std::addressof (callable)))),
          invoke (&invokeCallable<std::remove_reference_t<Callable>>)
    {
    }

    /** Reads frameCount frames starting at sample `start` into the first
        numChannels of the given channel buffers. Real-time safe as long as
        the referenced callable is.
    */
    void operator() (std::int64_t start, std::int32_t frameCount,
                     float* const* channels, std::int32_t numChannels) const
    {
        if (invoke != nullptr)
            invoke (object, start, frameCount, channels, numChannels);
    }

    /** True when the reader refers to a callable. */
    explicit operator bool() const noexcept { return invoke != nullptr; }

private:
    using Invoker = void (*) (void*, std::int64_t, std::int32_t, float* const*, std::int32_t);

    template <typename Target>
    static void invokeCallable (void* target, std::int64_t start, std::int32_t frameCount,
                                float* const* channels, std::int32_t numChannels)
    {
        (*static_cast<Target*> (target)) (start, frameCount, channels, numChannels);
    }

    void* object = nullptr;
    Invoker invoke = nullptr;
};
