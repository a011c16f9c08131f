// Copy-on-write blocks edited while another thread reads a copy sharing them and lets it go: the edit
// never writes what the copy read (the ThreadSanitizer build reports it when it does).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ObjectsTestSupport.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3DResource.h"

namespace vastel
{
namespace
{

// Runs readAndDrop on another thread, and edit on this one once the other has let its copy go. Nothing
// orders the two (the flag is relaxed), just as a host's threads that share no lock.
void EditOnceAnotherThreadLetGo(const std::function<void()>& readAndDrop, const std::function<void()>& edit)
{
    std::atomic<bool> dropped{false};
    std::thread reader(
        [&]
        {
            readAndDrop();
            dropped.store(true, std::memory_order_relaxed);
        });
    while (!dropped.load(std::memory_order_relaxed))
        std::this_thread::yield();
    edit();
    reader.join();
}

Qor::ByteView OwnedBytes(std::vector<uint8_t> bytes)
{
    auto buffer = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return Qor::ByteView(buffer, buffer->data(), buffer->size());
}

// Each case makes an object and a copy of it, reads the copy on another thread and lets it go there, then
// edits the object; what the copy read and what the object holds after are each case's answer.
struct Case
{
    const char* name;
    std::function<void(std::string& read, std::string& after)> run;
    const char* read;
    const char* after;
};

TEST(CopyEditDrop, AnEditAfterAnotherThreadLetACopyGoWritesNothingTheCopyRead)
{
    const auto heapWith = [](uint64_t handle)
    {
        auto heap = test::MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 256, 0x1000, 32);
        heap->SetDescriptor(handle, test::MakeSrv(handle, 5));
        return heap;
    };
    const auto heapEdit = [&](uint64_t handle)
    {
        return [=](std::string& read, std::string& after)
        {
            const auto heap = heapWith(handle);
            auto copy = std::make_shared<D3D12DescriptorHeap>(*heap);
            EditOnceAnotherThreadLetGo(
                [&]
                {
                    read = std::to_string(uint64_t((*copy->FindDescriptor(handle))->Resource()));
                    copy.reset();
                },
                [&] { heap->SetDescriptor(handle, test::MakeSrv(handle, 6)); });
            after = std::to_string(uint64_t((*heap->FindDescriptor(handle))->Resource()));
        };
    };
    const Case cases[] = {
        {"a list's root arguments through the mutable bindings",
         [](std::string& read, std::string& after)
         {
             D3D12GraphicsCommandList list(DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT);
             list.GraphicsRootSignatureBindings()[0].Constants[0] = 5;
             auto copy = std::make_shared<D3D12GraphicsCommandList>(list);
             EditOnceAnotherThreadLetGo(
                 [&]
                 {
                     read =
                         std::to_string(copy->GraphicsRootSignatureBindings().find(0)->second.Constants[0]);
                     copy.reset();
                 },
                 [&] { list.GraphicsRootSignatureBindings()[0].Constants[0] = 6; });
             after = std::to_string(list.GraphicsRootSignatureBindings().find(0)->second.Constants[0]);
         },
         "5", "6"},
        {"a list's bound heaps",
         [](std::string& read, std::string& after)
         {
             D3D12GraphicsCommandList list(DXObjectID(70), 3, D3D12_COMMAND_LIST_TYPE_DIRECT);
             list.SetDescriptorHeaps({test::MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 0x1000)});
             auto copy = std::make_shared<D3D12GraphicsCommandList>(list);
             EditOnceAnotherThreadLetGo(
                 [&]
                 {
                     read = std::to_string(
                         uint64_t(copy->GetDescriptorHeaps()[D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER]->ID()));
                     copy.reset();
                 },
                 [&] {
                     list.SetDescriptorHeaps(
                         {test::MakeHeap(6, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 0x1000)});
                 });
             after = std::to_string(
                 uint64_t(list.GetDescriptorHeaps()[D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER]->ID()));
         },
         "5", "6"},
        {"a heap's slot on its grid", heapEdit(0x1000 + 70 * 32), "5", "6"},
        {"a heap's handle off its grid", heapEdit(0x1010), "5", "6"},
        {"a resource's earlier writes, let go after the copy's walk",
         [](std::string& read, std::string& after)
         {
             D3D12_RESOURCE_DESC desc{};
             desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
             desc.Width = 4;
             auto resource = std::make_shared<D3D12CommittedResource>(DXObjectID(7), 3, &desc, nullptr,
                                                                      OwnedBytes({0, 0, 0, 0}));
             resource->AddResourceUpdate(0, OwnedBytes({5}));
             resource->AddResourceUpdate(1, OwnedBytes({5}));
             auto copy = std::make_shared<D3D12CommittedResource>(*resource);
             resource->AddResourceUpdate(2, OwnedBytes({6}));
             EditOnceAnotherThreadLetGo(
                 [&]
                 {
                     read = std::to_string(copy->Updates().size());
                     copy.reset();
                 },
                 [&] { resource.reset(); });
             after = resource ? "kept" : "gone";
         },
         "2", "gone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string read, after;
        c.run(read, after);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(after, c.after);
    }
}

} // namespace
} // namespace vastel
