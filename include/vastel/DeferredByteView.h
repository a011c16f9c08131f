// Qor::DeferredByteView: bytes fetched the first time they are asked for, the same view ever after.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "vastel/DataView.h"

namespace Qor
{

// Either a view at hand or a source that fetches it on the first Get. Copies share the source, so the
// bytes are fetched once for all of them, by one thread while any other asking at the same time waits;
// every Get after that answers the same view.
class DeferredByteView
{
public:
    class Source
    {
    public:
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        virtual ~Source() = default;

        const ByteView& Get() const
        {
            std::call_once(m_once, [this] { m_view = Fetch(); });
            return m_view;
        }

    protected:
        // Called at most once (again only when it threw).
        virtual ByteView Fetch() const = 0;

    private:
        mutable std::once_flag m_once;
        mutable ByteView m_view;
    };

    DeferredByteView() = default;
    // The bytes are at hand: nothing to fetch.
    DeferredByteView(ByteView view) : m_view(std::move(view)) {}
    explicit DeferredByteView(std::shared_ptr<const Source> source) : m_source(std::move(source)) {}

    ByteView Get() const { return m_source ? m_source->Get() : m_view; }

private:
    ByteView m_view;
    std::shared_ptr<const Source> m_source;
};

} // namespace Qor
