// Field layouts of the schema's messages that captures depend on: generated structures and calls, enumeration
// wrappers, the frame records, the hand-written and the driver-extension messages.
#include "SchemaTestSupport.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <sstream>

namespace
{

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// A message and its complete field list: "name type number" entries separated by ';', a leading '*' marks a
// repeated field; type is a scalar type name or the short name of a message type.
struct Layout
{
    // Fully qualified name with its package. The three PROTO_LUID rows differ in nothing but the
    // package.
    const char* message;
    // Long lists are split over adjacent string literals, which the compiler joins with nothing in
    // between, so each piece except the last must end in ';'. Without it, "_flags uint32 2" and
    // "_uav uint32 3" would become one entry: the number is read as 2, the rest is dropped, and
    // the final field count comes out one short. A ';' after the last entry adds no empty entry,
    // because getline stops at the end of the text.
    const char* fields;
};

class MessageLayout : public ::testing::TestWithParam<Layout>
{
};

// Checks the message in both directions. Each listed entry must exist with its number, label and
// type, and the final count must equal the number of declared fields, so a field added to the
// schema without a change to its row fails as well. Binary protobuf data identifies a field by its
// number and wire type, which is why a renumbered or retyped field would make stored messages
// unreadable or misread even if its name stayed the same.
TEST_P(MessageLayout, HasExactlyTheseFields)
{
    const Layout& layout = GetParam();
    const Descriptor* d = schema_test::FindMessage(layout.message);
    // Ends this row at once, since everything below dereferences the descriptor. Other rows are
    // separate tests and still run.
    ASSERT_NE(d, nullptr) << layout.message;
    std::istringstream entries(layout.fields);
    std::string entry;
    int count = 0;
    while (std::getline(entries, entry, ';'))
    {
        // Stream extraction skips blanks, so the space after a ';' does no harm. "*_pbarriers
        // PROTO_D3D12_RESOURCE_BARRIER 2" yields the name "*_pbarriers", the type and the number
        // 2.
        std::istringstream parts(entry);
        std::string name, type;
        // Protobuf field numbers start at 1, so an entry whose number is absent or unreadable
        // leaves 0 here and fails the comparison below.
        int number = 0;
        parts >> name >> type >> number;
        // Fails on an empty entry, as two ';' in a row would give, and keeps name[0] below from
        // looking at an empty name.
        ASSERT_FALSE(name.empty()) << layout.message << ": bad entry '" << entry << "'";
        const bool repeated = name[0] == '*';
        // The marker is not part of the schema name, so it has to go before the lookup:
        // "*_pbarriers" is looked up as "_pbarriers".
        if (repeated)
            name.erase(0, 1);
        const FieldDescriptor* f = d->FindFieldByName(name);
        ASSERT_NE(f, nullptr) << layout.message << " has no field " << name;
        // Counted after the lookup succeeded, so the total at the end stands for fields that were
        // really found.
        ++count;
        EXPECT_EQ(f->number(), number) << layout.message << "." << name;
        EXPECT_EQ(f->is_repeated(), repeated) << layout.message << "." << name;
        // A repeated field has no presence in protobuf, so the check applies to singular fields
        // alone. Presence is what lets a reader tell a field that was stored as 0 from one that
        // was not stored.
        if (!repeated)
        {
            EXPECT_TRUE(f->has_presence()) << layout.message << "." << name << " is optional";
        }
        // Message fields are compared by their short name, without the package, so a row writes
        // PROTO_GUID and not serializer.proto.windows.PROTO_GUID. Other fields give their scalar
        // name, such as fixed64 or bytes. A field that used an enumeration directly would give
        // "enum"; the rows name the wrapper message instead, for example PROTO_DXGI_FORMAT.
        const std::string actual = f->message_type() != nullptr ? f->message_type()->name() : f->type_name();
        EXPECT_EQ(actual, type) << layout.message << "." << name;
    }
    // Catches fields that the schema has and the row lacks. With five entries found and six fields
    // declared, every check in the loop passes and this one fails.
    EXPECT_EQ(d->field_count(), count) << layout.message;
}

// Samples of the numbering scheme. Arguments count up from 1 in call order, _self is 50 and
// _return_value is 100. A void method such as ResourceBarrier has no field 100, and the free
// function CreateEventW has no field 50. Interface pointers are fixed64, not uint64: the two
// differ on the wire, eight fixed bytes against a varint, so they can't be swapped. Protobuf has
// no 16-bit or 8-bit integers, hence uint32 for _data3 and _data4 of PROTO_GUID. Members of a C
// union, as in PROTO_D3D12_RESOURCE_BARRIER, become separate fields with numbers of their own.
const Layout kGenerated[] = {
    {"serializer.proto.D3D12.PROTO_D3D12_RESOURCE_BARRIER",
     "_type PROTO_D3D12_RESOURCE_BARRIER_TYPE 1; _flags PROTO_D3D12_RESOURCE_BARRIER_FLAGS 2;"
     "_transition PROTO_D3D12_RESOURCE_TRANSITION_BARRIER 3; _aliasing PROTO_D3D12_RESOURCE_ALIASING_BARRIER 4;"
     "_uav PROTO_D3D12_RESOURCE_UAV_BARRIER 5"},
    {"serializer.proto.D3D12.PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC",
     "_format PROTO_DXGI_FORMAT 1; _viewdimension PROTO_D3D12_SRV_DIMENSION 2; _shader4componentmapping uint32 3;"
     "_buffer PROTO_D3D12_BUFFER_SRV 4; _texture1d PROTO_D3D12_TEX1D_SRV 5;"
     "_texture1darray PROTO_D3D12_TEX1D_ARRAY_SRV 6; _texture2d PROTO_D3D12_TEX2D_SRV 7;"
     "_texture2darray PROTO_D3D12_TEX2D_ARRAY_SRV 8; _texture2dms PROTO_D3D12_TEX2DMS_SRV 9;"
     "_texture2dmsarray PROTO_D3D12_TEX2DMS_ARRAY_SRV 10; _texture3d PROTO_D3D12_TEX3D_SRV 11;"
     "_texturecube PROTO_D3D12_TEXCUBE_SRV 12; _texturecubearray PROTO_D3D12_TEXCUBE_ARRAY_SRV 13;"
     "_raytracingaccelerationstructure PROTO_D3D12_RAYTRACING_ACCELERATION_STRUCTURE_SRV 14"},
    {"serializer.proto.D3D12.PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC",
     "_format PROTO_DXGI_FORMAT 1; _viewdimension PROTO_D3D12_UAV_DIMENSION 2; _buffer PROTO_D3D12_BUFFER_UAV 3;"
     "_texture1d PROTO_D3D12_TEX1D_UAV 4; _texture1darray PROTO_D3D12_TEX1D_ARRAY_UAV 5;"
     "_texture2d PROTO_D3D12_TEX2D_UAV 6; _texture2darray PROTO_D3D12_TEX2D_ARRAY_UAV 7;"
     "_texture3d PROTO_D3D12_TEX3D_UAV 8"},
    {"serializer.proto.D3D12.PROTO_D3D12_ROOT_PARAMETER",
     "_parametertype PROTO_D3D12_ROOT_PARAMETER_TYPE 1; _shadervisibility PROTO_D3D12_SHADER_VISIBILITY 2;"
     "_descriptortable PROTO_D3D12_ROOT_DESCRIPTOR_TABLE 3; _constants PROTO_D3D12_ROOT_CONSTANTS 4;"
     "_descriptor PROTO_D3D12_ROOT_DESCRIPTOR 5"},
    {"serializer.proto.D3D12.PROTO_D3D12_ROOT_PARAMETER1",
     "_parametertype PROTO_D3D12_ROOT_PARAMETER_TYPE 1; _shadervisibility PROTO_D3D12_SHADER_VISIBILITY 2;"
     "_descriptortable PROTO_D3D12_ROOT_DESCRIPTOR_TABLE1 3; _constants PROTO_D3D12_ROOT_CONSTANTS 4;"
     "_descriptor PROTO_D3D12_ROOT_DESCRIPTOR1 5"},
    {"serializer.proto.D3D12.PROTO_D3D12_RAYTRACING_INSTANCE_DESC",
     "_instanceid uint32 1; _instancemask uint32 2; _instancecontributiontohitgroupindex uint32 3;"
     "_flags uint32 4; _accelerationstructure PROTO_D3D12_GPU_VIRTUAL_ADDRESS 5"},
    {"serializer.proto.D3D12.PROTO_D3D12_SUBRESOURCE_DATA",
     "_pdata bytes 1; _rowpitch int64 2; _slicepitch int64 3"},
    {"serializer.proto.D3D12.ID3D12Device.CreateCommandList",
     "_nodemask uint32 1; _type PROTO_D3D12_COMMAND_LIST_TYPE 2; _pcommandallocator fixed64 3;"
     "_pinitialstate fixed64 4; _riid PROTO_GUID 5; _ppcommandlist fixed64 6; _self fixed64 50;"
     "_return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList.ResourceBarrier",
     "_numbarriers uint32 1; *_pbarriers PROTO_D3D12_RESOURCE_BARRIER 2; _self fixed64 50"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList.ClearRenderTargetView",
     "_rendertargetview PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 1; *_colorrgba float 2; _numrects uint32 3;"
     "*_prects PROTO_RECT 4; _self fixed64 50"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList.IASetPrimitiveTopology",
     "_primitivetopology PROTO_D3D_PRIMITIVE_TOPOLOGY 1; _self fixed64 50"},
    {"serializer.proto.D3D12.ID3D12CommandQueue.ExecuteCommandLists",
     "_numcommandlists uint32 1; *_ppcommandlists fixed64 2; *_updates ResourceUpdate 3; _self fixed64 50"},
    {"serializer.proto.D3D12SDKLayers.ID3D12InfoQueue.GetMessageA",
     "_messageindex uint64 1; _pmessage bytes 2; _pmessagebytelength uint64 3; _self fixed64 50;"
     "_return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12SDKLayers.ID3D12InfoQueue.GetMessageW",
     "_messageindex uint64 1; _pmessage bytes 2; _pmessagebytelength uint64 3; _self fixed64 50;"
     "_return_value PROTO_HRESULT 100"},
    {"serializer.proto.DXGIDebug.IDXGIInfoQueue.GetMessageA",
     "_producer PROTO_GUID 1; _messageindex uint64 2; _pmessage bytes 3; _pmessagebytelength uint64 4;"
     "_self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.DXGIDebug.IDXGIInfoQueue.GetMessageW",
     "_producer PROTO_GUID 1; _messageindex uint64 2; _pmessage bytes 3; _pmessagebytelength uint64 4;"
     "_self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.windows.PROTO_GUID",
     "_data1 uint32 1; _data2 uint32 2; _data3 uint32 3; *_data4 uint32 4"},
    {"serializer.proto.windows.PROTO_LUID", "_lowpart uint32 1; _highpart int32 2"},
    {"serializer.proto.windows.PROTO_RECT", "_left int32 1; _top int32 2; _right int32 3; _bottom int32 4"},
    {"serializer.proto.windows.PROTO_POINT", "_x int32 1; _y int32 2"},
    {"serializer.proto.windows.PROTO_SIZE", "_cx int32 1; _cy int32 2"},
    {"serializer.proto.windows.PROTO_SECURITY_ATTRIBUTES",
     "_nlength uint32 1; _lpsecuritydescriptor fixed64 2; _binherithandle int32 3"},
    {"serializer.proto.windows.PROTO_LARGE_INTEGER", "_quadpart int64 1"},
    {"serializer.proto.DXGI.PROTO_LUID", "_lowpart uint32 1; _highpart int32 2"},
    {"serializer.proto.D3D12.PROTO_LUID", "_lowpart uint32 1; _highpart int32 2"},
    {"serializer.proto.windows.IUnknown.QueryInterface",
     "_riid PROTO_GUID 1; _ppvobject fixed64 2; _self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.windows.CreateEventW",
     "_lpeventattributes PROTO_SECURITY_ATTRIBUTES 1; _bmanualreset int32 2; _binitialstate int32 3;"
     "_lpname string 4; _return_value fixed64 100"},
};
// gtest demands that parameter names are unique within one instantiation and consist of letters,
// digits and underscores. The functor receives the message member and so has to turn dotted full
// names into distinct valid ones; the last part alone would not do, as GetMessageA of
// ID3D12InfoQueue and of IDXGIInfoQueue share it.
INSTANTIATE_TEST_SUITE_P(Generated, MessageLayout, ::testing::ValuesIn(kGenerated),
                         schema_test::NameByType<&Layout::message>{});

// The eight messages of the common package match the frame record total of 8 in the SchemaCounts
// test. plbMarker comes from the plb folder, where that test counts it as a call, and its _self is
// field 3 and not 50. The common messages have no leading underscore in their field names and hold
// resource states as plain uint32 instead of wrapper messages. They build on one another:
// InitialResourceState repeats MappedSubresource, which holds a Range. ResourceUpdate is also used
// by calls such as ExecuteCommandLists and Unmap, so a change to it reaches their stored data too.
const Layout kFrameRecords[] = {
    {"serializer.proto.common.FunctionToken", "token uint64 1"},
    {"serializer.proto.common.BackBufferIndex", "index uint32 1"},
    {"serializer.proto.common.SystemInformation", "info_json string 1"},
    {"serializer.proto.common.Range", "begin uint64 1; end uint64 2"},
    {"serializer.proto.common.MappedSubresource", "subresource uint32 1; range Range 2"},
    {"serializer.proto.common.ResourceTransition",
     "subresource uint32 1; before_state uint32 2; after_state uint32 3; flags uint32 4"},
    {"serializer.proto.common.ResourceUpdate",
     "resource uint64 1; offset uint64 2; size uint64 3; inside_offset uint64 4"},
    {"serializer.proto.common.InitialResourceState",
     "resource uint64 1; offset uint64 2; size uint64 3; initial_state uint32 4; state uint32 5; end_state uint32 6;"
     "dirtied_during_frame bool 7; *mapped_subresources MappedSubresource 8;"
     "*state_before_frame ResourceTransition 9; *state_after_frame ResourceTransition 10; original_address uint64 11"},
    {"serializer.proto.plb.plbMarker", "_type PROTO_plbMarkerType 1; _marker_id uint64 2; _self uint64 3"},
};
// A second instantiation of the same body; the prefix must differ from the others of this fixture.
INSTANTIATE_TEST_SUITE_P(FrameRecords, MessageLayout, ::testing::ValuesIn(kFrameRecords),
                         schema_test::NameByType<&Layout::message>{});

// Calls here keep the API arguments at their usual numbers and put additional data after them.
// ID3D12Resource.Unmap has its two arguments at 1 and 2 and _update at 3; ExecuteIndirect has six
// arguments and adds its two buffers as 7 and 8. D3DCompile2 and GetBuffer place theirs from 1001
// upwards, past the return value at 100. Addresses and descriptor handles are split into
// _resource, _offset and _absolute, the handles with a _slot as well. PROTO_D3D12_STATE_SUBOBJECT
// has its _type at 1 and one field for each kind of content at 2 to 12.
const Layout kHandWritten[] = {
    {"serializer.proto.D3D12.PROTO_D3D12_GPU_VIRTUAL_ADDRESS",
     "_resource fixed64 1; _offset uint64 2; _absolute uint64 3"},
    {"serializer.proto.D3D12.PROTO_D3D12_CPU_DESCRIPTOR_HANDLE",
     "_resource fixed64 1; _offset uint64 2; _absolute uint64 3; _slot uint32 4"},
    {"serializer.proto.D3D12.PROTO_D3D12_GPU_DESCRIPTOR_HANDLE",
     "_resource fixed64 1; _offset uint64 2; _absolute uint64 3; _slot uint32 4"},
    {"serializer.proto.D3D12.PROTO_D3D12_INDIRECT_ARGUMENT_DESC",
     "_type PROTO_D3D12_INDIRECT_ARGUMENT_TYPE 1; _slot uint32 2; _rootparameterindex uint32 3;"
     "_destoffsetin32bitvalues uint32 4; _num32bitvaluestoset uint32 5"},
    {"serializer.proto.D3D12.PROTO_D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION",
     "_psubobjecttoassociate uint64 1; _numexports uint32 2; *_pexports string 3"},
    {"serializer.proto.D3D12.PROTO_D3D12_DXIL_SUBOBJECT_TO_EXPORTS_ASSOCIATION",
     "_subobjecttoassociate string 1; _numexports uint32 2; *_pexports string 3"},
    {"serializer.proto.D3D12.PROTO_D3D12_PIPELINE_STATE_STREAM_DESC",
     "_sizeinbytes fixed64 1; _prootsignature fixed64 2; _vs PROTO_D3D12_SHADER_BYTECODE 3;"
     "_ps PROTO_D3D12_SHADER_BYTECODE 4; _ds PROTO_D3D12_SHADER_BYTECODE 5; _hs PROTO_D3D12_SHADER_BYTECODE 6;"
     "_gs PROTO_D3D12_SHADER_BYTECODE 7; _cs PROTO_D3D12_SHADER_BYTECODE 8;"
     "_streamoutput PROTO_D3D12_STREAM_OUTPUT_DESC 9; _blendstate PROTO_D3D12_BLEND_DESC 10; _samplemask uint32 11;"
     "_rasterizerstate PROTO_D3D12_RASTERIZER_DESC 12; _depthstencilstate PROTO_D3D12_DEPTH_STENCIL_DESC 13;"
     "_inputlayout PROTO_D3D12_INPUT_LAYOUT_DESC 14; _ibstripcutvalue PROTO_D3D12_INDEX_BUFFER_STRIP_CUT_VALUE 15;"
     "_primitivetopologytype PROTO_D3D12_PRIMITIVE_TOPOLOGY_TYPE 16; _dsvformat PROTO_DXGI_FORMAT 17;"
     "_sampledesc PROTO_DXGI_SAMPLE_DESC 18; _nodemask uint32 19; _cachedpso PROTO_D3D12_CACHED_PIPELINE_STATE 20;"
     "_flags PROTO_D3D12_PIPELINE_STATE_FLAGS 21; _rtformatarray PROTO_D3D12_RT_FORMAT_ARRAY 22;"
     "_depthstencilstate1 PROTO_D3D12_DEPTH_STENCIL_DESC1 23; _viewinstancing PROTO_D3D12_VIEW_INSTANCING_DESC 24"},
    {"serializer.proto.D3D12.PROTO_D3D12_STATE_SUBOBJECT",
     "_type PROTO_D3D12_STATE_SUBOBJECT_TYPE 1; _state_object_config PROTO_D3D12_STATE_OBJECT_CONFIG 2;"
     "_global_root_signature PROTO_D3D12_GLOBAL_ROOT_SIGNATURE 3;"
     "_local_root_signature PROTO_D3D12_LOCAL_ROOT_SIGNATURE 4; _node_mask PROTO_D3D12_NODE_MASK 5;"
     "_dxil_library PROTO_D3D12_DXIL_LIBRARY_DESC 6; _existing_collection PROTO_D3D12_EXISTING_COLLECTION_DESC 7;"
     "_subobject_to_exports_association PROTO_D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION 8;"
     "_dxil_subobject_to_exports_association PROTO_D3D12_DXIL_SUBOBJECT_TO_EXPORTS_ASSOCIATION 9;"
     "_raytracing_shader_config PROTO_D3D12_RAYTRACING_SHADER_CONFIG 10;"
     "_raytracing_pipeline_config PROTO_D3D12_RAYTRACING_PIPELINE_CONFIG 11; _hit_group PROTO_D3D12_HIT_GROUP_DESC 12"},
    {"serializer.proto.D3D12.PROTO_D3D12_STATE_OBJECT_DESC",
     "_type PROTO_D3D12_STATE_OBJECT_TYPE 1; _numsubobjects uint32 2; *_psubobjects PROTO_D3D12_STATE_SUBOBJECT 3"},
    {"serializer.proto.D3D12.PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS",
     "_type PROTO_D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE 1;"
     "_flags PROTO_D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS 2; _numdescs uint32 3;"
     "_descslayout PROTO_D3D12_ELEMENTS_LAYOUT 4; _instancedescs PROTO_D3D12_GPU_VIRTUAL_ADDRESS 5;"
     "*_pgeometrydescs PROTO_D3D12_RAYTRACING_GEOMETRY_DESC 6; *_ppgeometrydescs PROTO_D3D12_RAYTRACING_GEOMETRY_DESC 7"},
    {"serializer.proto.D3D12.PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC",
     "_destaccelerationstructuredata PROTO_D3D12_GPU_VIRTUAL_ADDRESS 1;"
     "_inputs PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS 2;"
     "_sourceaccelerationstructuredata PROTO_D3D12_GPU_VIRTUAL_ADDRESS 3;"
     "_scratchaccelerationstructuredata PROTO_D3D12_GPU_VIRTUAL_ADDRESS 4"},
    {"serializer.proto.DXGI.PROTO_DXGI_DISPLAY_COLOR_SPACE",
     "*_primarycoordinates float 1; *_whitepoints float 2"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList.ExecuteIndirect",
     "_pcommandsignature fixed64 1; _maxcommandcount uint32 2; _pargumentbuffer fixed64 3;"
     "_argumentbufferoffset uint64 4; _pcountbuffer fixed64 5; _countbufferoffset uint64 6;"
     "_argumentbuffer ResourceUpdate 7; _countbuffer ResourceUpdate 8; _self fixed64 50"},
    {"serializer.proto.D3D11.ID3D11DeviceContext.Unmap",
     "_presource fixed64 1; _subresource uint32 2; _resource_data ResourceUpdate 3; _self fixed64 50"},
    {"serializer.proto.D3D12.ID3D12Resource.Unmap",
     "_subresource uint32 1; _pwrittenrange PROTO_D3D12_RANGE 2; _update ResourceUpdate 3; _self fixed64 50"},
    {"serializer.proto.D3D12.ID3D12Device.CreateDescriptorHeap",
     "_pdescriptorheapdesc PROTO_D3D12_DESCRIPTOR_HEAP_DESC 1; _riid PROTO_GUID 2; _ppvheap fixed64 3;"
     "_cpu_descriptor_handle_for_heap_start_ptr uint64 4; _gpu_descriptor_handle_for_heap_start_ptr uint64 5;"
     "_descriptor_handle_increment_size uint64 6; _self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12.ID3D12Device.CreateRootSignature",
     "_nodemask uint32 1; _pblobwithrootsignature bytes 2; _bloblengthinbytes uint64 3; _riid PROTO_GUID 4;"
     "_ppvrootsignature fixed64 5; _numrootparameters uint32 6; *_prootparameters PROTO_D3D12_ROOT_PARAMETER 7;"
     "_numstaticsamplers uint32 8; *_pstaticsamplers PROTO_D3D12_STATIC_SAMPLER_DESC 9; _self fixed64 50;"
     "_return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12.ID3D12Device.CreateCommittedResource",
     "_pheapproperties PROTO_D3D12_HEAP_PROPERTIES 1; _heapflags PROTO_D3D12_HEAP_FLAGS 2;"
     "_pdesc PROTO_D3D12_RESOURCE_DESC 3; _initialresourcestate PROTO_D3D12_RESOURCE_STATES 4;"
     "_poptimizedclearvalue PROTO_D3D12_CLEAR_VALUE 5; _riidresource PROTO_GUID 6; _ppvresource fixed64 7;"
     "_gpu_virtual_address uint64 8; _self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12.ID3D12Device5.ShaderIdentifier",
     "_id_part1 fixed64 1; _id_part2 fixed64 2; _id_part3 fixed64 3; _id_part4 fixed64 4; _export_name string 5"},
    {"serializer.proto.D3D12.ID3D12Device5.CreateStateObject",
     "_pdesc PROTO_D3D12_STATE_OBJECT_DESC 1; _riid PROTO_GUID 2; _ppstateobject fixed64 3;"
     "*_shaders_identifiers ShaderIdentifier 4; _self fixed64 50; _return_value PROTO_HRESULT 100"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList4.UAV",
     "_index_in_parameter_desc uint64 1; _presource fixed64 2; _pdesc PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC 3"},
    {"serializer.proto.D3D12.ID3D12GraphicsCommandList4.InitializeMetaCommand",
     "_pmetacommand fixed64 1; _pinitializationparametersdata bytes 2;"
     "_initializationparametersdatasizeinbytes uint64 3; *_uav UAV 4; _self fixed64 50"},
    {"serializer.proto.D3DCompiler.D3DCompile2",
     "_psrcdata bytes 1; _srcdatasize uint64 2; _psourcename string 3; *_pdefines PROTO_D3D_SHADER_MACRO 4;"
     "_pinclude fixed64 5; _pentrypoint string 6; _ptarget string 7; _flags1 uint32 8; _flags2 uint32 9;"
     "_secondarydataflags uint32 10; _psecondarydata bytes 11; _secondarydatasize uint64 12; _ppcode fixed64 13;"
     "_pperrormsgs fixed64 14; _return_value PROTO_HRESULT 100; compiled_code bytes 1001;"
     "compiled_errors string 1002; preprocessed_code string 1003; preprocessed_errors string 1004;"
     "compiled_code_with_pdb bytes 1005"},
    {"serializer.proto.DXGI.IDXGISwapChain.GetBuffer",
     "_buffer uint32 1; _riid PROTO_GUID 2; _ppsurface fixed64 3; _self fixed64 50; _return_value PROTO_HRESULT 100;"
     "_d312_desc PROTO_D3D12_RESOURCE_DESC 1001"},
};
// The rows for ShaderIdentifier and UAV describe the two messages that SchemaCounts lists as
// auxiliary; they have neither _self nor _return_value, being parts of calls.
INSTANTIATE_TEST_SUITE_P(HandWritten, MessageLayout, ::testing::ValuesIn(kHandWritten),
                         schema_test::NameByType<&Layout::message>{});

// Joins with the literal that follows it, so EXT "CreateSampler" becomes
// "serializer.proto.vrx12ext.CreateSampler". The closing dot belongs to the prefix; without it no
// message would be found.
#define EXT "serializer.proto.vrx12ext."
// Covers the 21 structures and 21 calls that SchemaCounts expects for vrx12ext, so a new message
// there needs a row here and a new count there. The calls are functions without a _self; most take
// the extension context as field 1. Where a structure extends a D3D12 one, _pd3d12desc comes last,
// so its number moves between revisions: 7, 8 and 11 in the three graphics pipeline descriptions.
// Stored data of one revision therefore can't be read as another. The only repeated fields are _ts
// and _ptvformats of the _0003 revision.
const Layout kDriverExtension[] = {
    {EXT "PROTO_ExtensionContext", "_handle uint64 1"},
    {EXT "PROTO_VarokDeviceInfo",
     "_gpumaxfreq uint32 1; _gpuminfreq uint32 2; _gtgeneration uint32 3; _eucount uint32 4; _packagetdp uint32 5;"
     "_maxfillrate uint32 6; _gtgenerationname string 7"},
    {EXT "PROTO_ExtensionVersion", "_version uint32 1; _fullversion uint32 2"},
    {EXT "PROTO_ExtensionInfo",
     "_pdevicedriverdesc string 1; _varokdeviceinfo PROTO_VarokDeviceInfo 2;"
     "_requestedextensionversion PROTO_ExtensionVersion 3; _returnedextensionversion PROTO_ExtensionVersion 4"},
    {EXT "PROTO_ExtensionAppInfo",
     "_papplicationname string 1; _applicationversion uint32 2; _penginename string 3; _engineversion uint32 4"},
    {EXT "PROTO_D3D12_COARSE_PIXEL_SIZE_DESC",
     "_mode PROTO_D3D12_COARSE_PIXEL_SIZE_MODE 1; _minsizex float 2; _minsizey float 3; _maxsizex float 4;"
     "_maxsizey float 5; _centerx float 6; _centery float 7; _aspectratio float 8; _radiusminsize float 9;"
     "_radiusmaxsize float 10"},
    {EXT "PROTO_D3D12_VIEWPORT_0001",
     "_topleftx float 1; _toplefty float 2; _width float 3; _height float 4; _mindepth float 5; _maxdepth float 6;"
     "_cpsdesc PROTO_D3D12_COARSE_PIXEL_SIZE_DESC 7"},
    {EXT "PROTO_D3D12_RESOURCE_DESC_0001",
     "_cornertexelmode int32 1; _pd3d12desc PROTO_D3D12_RESOURCE_DESC 2"},
    {EXT "PROTO_D3D12_RESOURCE_DESC_0002",
     "_cornertexelmode int32 1; _format PROTO_DXGI_FORMAT 2; _flags PROTO_D3D12_RESOURCE_FLAGS_0001 3;"
     "_pd3d12desc PROTO_D3D12_RESOURCE_DESC 4"},
    {EXT "PROTO_D3D12_SAMPLER_DESC_0001",
     "_cpslodcompensationenable int32 1; _pd3d12desc PROTO_D3D12_SAMPLER_DESC 2"},
    {EXT "PROTO_D3D12_SAMPLER_DESC_0002",
     "_cpslodcompensationenable int32 1; _sampletapdiscardfiltermode PROTO_D3D12_SAMPLETAPDISCARD_FILTER_TYPE 2;"
     "_pd3d12desc PROTO_D3D12_SAMPLER_DESC 3"},
    {EXT "PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0001",
     "_inputlayout PROTO_D3D12_INPUT_LAYOUT_DESC 1; _vs PROTO_D3D12_SHADER_BYTECODE 2;"
     "_ps PROTO_D3D12_SHADER_BYTECODE 3; _ds PROTO_D3D12_SHADER_BYTECODE 4; _hs PROTO_D3D12_SHADER_BYTECODE 5;"
     "_gs PROTO_D3D12_SHADER_BYTECODE 6; _pd3d12desc PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC 7"},
    {EXT "PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0002",
     "_inputlayout PROTO_D3D12_INPUT_LAYOUT_DESC 1; _vs PROTO_D3D12_SHADER_BYTECODE 2;"
     "_ps PROTO_D3D12_SHADER_BYTECODE 3; _ds PROTO_D3D12_SHADER_BYTECODE 4; _hs PROTO_D3D12_SHADER_BYTECODE 5;"
     "_gs PROTO_D3D12_SHADER_BYTECODE 6; _cps bool 7; _pd3d12desc PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC 8"},
    {EXT "PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0003",
     "_inputlayout PROTO_D3D12_INPUT_LAYOUT_DESC 1; _vs PROTO_D3D12_SHADER_BYTECODE 2;"
     "_ps PROTO_D3D12_SHADER_BYTECODE 3; _ds PROTO_D3D12_SHADER_BYTECODE 4; _hs PROTO_D3D12_SHADER_BYTECODE 5;"
     "_gs PROTO_D3D12_SHADER_BYTECODE 6; _cps bool 7; *_ts PROTO_D3D12_SHADER_BYTECODE 8;"
     "_numproceduraltextures uint32 9; *_ptvformats PROTO_DXGI_FORMAT 10;"
     "_pd3d12desc PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC 11"},
    {EXT "PROTO_D3D12_COMPUTE_PIPELINE_STATE_DESC_0001",
     "_cs PROTO_D3D12_SHADER_BYTECODE 1; _pd3d12desc PROTO_D3D12_COMPUTE_PIPELINE_STATE_DESC 2"},
    {EXT "PROTO_D3D12_COMMAND_QUEUE_DESC_0001",
     "_commandthrottlepolicy PROTO_D3D12_COMMAND_QUEUE_THROTTLE_POLICY 1; _pd3d12desc PROTO_D3D12_COMMAND_QUEUE_DESC 2"},
    {EXT "PROTO_D3D12_RESOURCE_BARRIER_0001",
     "_statebefore PROTO_D3D12_RESOURCE_STATES 1; _stateafter PROTO_D3D12_RESOURCE_STATES 2;"
     "_pd3d12desc PROTO_D3D12_RESOURCE_BARRIER 3"},
    {EXT "PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC_0001",
     "_format PROTO_DXGI_FORMAT 1; _pd3d12desc PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC 2"},
    {EXT "PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC_0001",
     "_format PROTO_DXGI_FORMAT 1; _pd3d12desc PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC 2"},
    {EXT "PROTO_D3D12_RENDER_TARGET_VIEW_DESC_0001",
     "_format PROTO_DXGI_FORMAT 1; _pd3d12desc PROTO_D3D12_RENDER_TARGET_VIEW_DESC 2"},
    {EXT "PROTO_D3D12_TEXTURE_COPY_LOCATION_0001",
     "_format PROTO_DXGI_FORMAT 1; _pd3d12desc PROTO_D3D12_TEXTURE_COPY_LOCATION 2"},
    {EXT "CreateGraphicsPipelineState",
     "_pextensioncontext PROTO_ExtensionContext 1; _pdesc PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0003 2;"
     "_riid PROTO_GUID 3; _pppipelinestate fixed64 4; _return_value PROTO_HRESULT 100"},
    {EXT "CreateComputePipelineState",
     "_pextensioncontext PROTO_ExtensionContext 1; _pdesc PROTO_D3D12_COMPUTE_PIPELINE_STATE_DESC_0001 2;"
     "_riid PROTO_GUID 3; _pppipelinestate fixed64 4; _return_value PROTO_HRESULT 100"},
    {EXT "CreateCommandQueue",
     "_pextensioncontext PROTO_ExtensionContext 1; _pdesc PROTO_D3D12_COMMAND_QUEUE_DESC_0001 2;"
     "_riid PROTO_GUID 3; _ppcommandqueue fixed64 4; _return_value PROTO_HRESULT 100"},
    {EXT "SetCoarsePixelSizeState",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2;"
     "_pdesc PROTO_D3D12_COARSE_PIXEL_SIZE_DESC 3; _return_value PROTO_HRESULT 100"},
    {EXT "CreateSampler",
     "_pextensioncontext PROTO_ExtensionContext 1; _pdesc PROTO_D3D12_SAMPLER_DESC_0002 2;"
     "_destdescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 3; _return_value PROTO_HRESULT 100"},
    {EXT "CreateCommittedResource",
     "_pextensioncontext PROTO_ExtensionContext 1; _pheapproperties PROTO_D3D12_HEAP_PROPERTIES 2;"
     "_heapflags PROTO_D3D12_HEAP_FLAGS 3; _pdesc PROTO_D3D12_RESOURCE_DESC_0002 4;"
     "_initialresourcestate PROTO_D3D12_RESOURCE_STATES_0001 5; _poptimizedclearvalue PROTO_D3D12_CLEAR_VALUE 6;"
     "_riidresource PROTO_GUID 7; _ppvresource fixed64 8; _return_value PROTO_HRESULT 100"},
    {EXT "CreatePlacedResource",
     "_pextensioncontext PROTO_ExtensionContext 1; _pheap fixed64 2; _heapoffset uint64 3;"
     "_pdesc PROTO_D3D12_RESOURCE_DESC_0002 4; _initialstate PROTO_D3D12_RESOURCE_STATES_0001 5;"
     "_poptimizedclearvalue PROTO_D3D12_CLEAR_VALUE 6; _riid PROTO_GUID 7; _ppvresource fixed64 8;"
     "_return_value PROTO_HRESULT 100"},
    {EXT "CreateReservedResource",
     "_pextensioncontext PROTO_ExtensionContext 1; _pdesc PROTO_D3D12_RESOURCE_DESC_0002 2;"
     "_initialstate PROTO_D3D12_RESOURCE_STATES_0001 3; _poptimizedclearvalue PROTO_D3D12_CLEAR_VALUE 4;"
     "_riid PROTO_GUID 5; _ppvresource fixed64 6; _return_value PROTO_HRESULT 100"},
    {EXT "RSSetViewports",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2; _numviewports uint32 3;"
     "_pviewports PROTO_D3D12_VIEWPORT_0001 4"},
    {EXT "ResourceBarrier",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2; _numbarriers uint32 3;"
     "_pbarriers PROTO_D3D12_RESOURCE_BARRIER_0001 4"},
    {EXT "CreateShaderResourceView",
     "_pextensioncontext PROTO_ExtensionContext 1; _presource fixed64 2; _pdesc PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC 3;"
     "_destdescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 4"},
    {EXT "CreateRenderTargetView",
     "_pextensioncontext PROTO_ExtensionContext 1; _presource fixed64 2;"
     "_pdesc PROTO_D3D12_RENDER_TARGET_VIEW_DESC_0001 3; _destdescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 4"},
    {EXT "CreateUnorderedAccessView",
     "_pextensioncontext PROTO_ExtensionContext 1; _presource fixed64 2; _pcounterresource fixed64 3;"
     "_pdesc PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC_0001 4; _destdescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 5"},
    {EXT "CreateProceduralTextureResourceView",
     "_pextensioncontext PROTO_ExtensionContext 1; _presource fixed64 2; _pdesc PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC 3;"
     "_destdescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 4"},
    {EXT "CopyTextureRegion",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2;"
     "_pdst PROTO_D3D12_TEXTURE_COPY_LOCATION_0001 3; _dstx uint32 4; _dsty uint32 5; _dstz uint32 6;"
     "_psrc PROTO_D3D12_TEXTURE_COPY_LOCATION_0001 7; _psrcbox PROTO_D3D12_BOX 8"},
    {EXT "ClearProceduralTextureView",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2;"
     "_proceduraltextureviewgpudescriptor PROTO_D3D12_GPU_DESCRIPTOR_HANDLE 3;"
     "_proceduraltextureviewcpudescriptor PROTO_D3D12_CPU_DESCRIPTOR_HANDLE 4; _numrects uint32 5; _prects PROTO_RECT 6"},
    {EXT "CopyProceduralTextureStatus",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2; _pdstbuffer fixed64 3;"
     "_bufferstartoffsetinbytes uint64 4; _pproceduraltextureresource fixed64 5; _psrcbox PROTO_D3D12_BOX 6;"
     "_ptexelblockwidth uint32 7; _ptexelblockheight uint32 8"},
    {EXT "SetProceduralTextures",
     "_pextensioncontext PROTO_ExtensionContext 1; _pcommandlist fixed64 2; _numproceduraltexturedescriptors uint32 3;"
     "_pproceduraltexturegpudescriptors PROTO_D3D12_GPU_DESCRIPTOR_HANDLE 4"},
    {EXT "D3D12GetSupportedVersions",
     "_pdevice fixed64 1; _supportedextversionscount uint32 2; _psupportedextversions uint32 3;"
     "_return_value PROTO_HRESULT 100"},
    {EXT "D3D12CreateDeviceExtensionContext",
     "_pdevice fixed64 1; _ppextensioncontext PROTO_ExtensionContext 2; _ppfnextensionfuncs fixed64 3;"
     "_extensionfuncssize uint32 4; _pextensioninfo PROTO_ExtensionInfo 5; _pextensionappinfo PROTO_ExtensionAppInfo 6;"
     "_return_value PROTO_HRESULT 100"},
    {EXT "D3D12DestroyDeviceExtensionContext",
     "_ppextensioncontext PROTO_ExtensionContext 1; _return_value PROTO_HRESULT 100"},
};
#undef EXT
// EXT can be gone by now, because the preprocessor already expanded it in each row above.
INSTANTIATE_TEST_SUITE_P(DriverExtension, MessageLayout, ::testing::ValuesIn(kDriverExtension),
                         schema_test::NameByType<&Layout::message>{});

// Enumerations: ascending values, aliases left out, the wrapper's oneof of the enumeration and a cast.
struct EnumCase
{
    // Has to end in "_ENUM", because the test cuts that ending off to get the wrapper's name.
    const char* enumeration;                          // full name of PROTO_<E>_ENUM
    // A prefix, not the full list: enumerators after it are checked for ascending order alone. A
    // single pair is enough to pin the first value.
    std::vector<std::pair<const char*, int>> leading; // its first enumerators, in order
};

// Like MessageLayout, it carries nothing but the parameter. One test run covers one enumeration
// together with its wrapper message.
class EnumerationLayout : public ::testing::TestWithParam<EnumCase>
{
};

// Works in two halves. The first reads the enumeration itself, its leading enumerators and the
// order of all values; the second derives the wrapper's name from the enumeration's and checks
// that the wrapper is a oneof of exactly two fields, the enumeration or a raw integer.
TEST_P(EnumerationLayout, AscendingWithoutAliasesInsideItsWrapper)
{
    const EnumCase& c = GetParam();
    const auto* e = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(c.enumeration);
    ASSERT_NE(e, nullptr) << c.enumeration;
    // Keeps the index in the loop below within the declared enumerators. The cast avoids comparing
    // a signed with an unsigned number.
    ASSERT_GE(e->value_count(), static_cast<int>(c.leading.size()));
    for (size_t i = 0; i < c.leading.size(); ++i)
    {
        // value(i) follows the order of declaration in the .proto file, so this pins the position
        // as well as the name. The order matters in proto2: the first enumerator is the default of
        // an unset field that declares no other default.
        EXPECT_EQ(e->value(static_cast<int>(i))->name(), c.leading[i].first) << c.enumeration << " #" << i;
        EXPECT_EQ(e->value(static_cast<int>(i))->number(), c.leading[i].second) << c.enumeration << " #" << i;
    }
    // The strict comparison covers both rules at once. Descending values fail, and so does an
    // alias, since two names for 0 would need 0 < 0. Numbers are signed here, which is why
    // DXGI_FORMAT_FORCE_UINT with -1 stands before DXGI_FORMAT_UNKNOWN with 0.
    for (int i = 1; i < e->value_count(); ++i)
        EXPECT_LT(e->value(i - 1)->number(), e->value(i)->number())
            << c.enumeration << " at " << e->value(i)->name();

    std::string wrapper_name = c.enumeration;
    // Drops the last five characters: "PROTO_D3D12_FILL_MODE_ENUM" becomes
    // "PROTO_D3D12_FILL_MODE", with the package in front left as it is.
    wrapper_name.resize(wrapper_name.size() - std::string("_ENUM").size());
    const Descriptor* wrapper = schema_test::FindMessage(wrapper_name);
    ASSERT_NE(wrapper, nullptr) << wrapper_name;
    // Two fields and one oneof, with both fields checked for membership below, leave no room for a
    // field outside the oneof.
    ASSERT_EQ(wrapper->field_count(), 2);
    ASSERT_EQ(wrapper->oneof_decl_count(), 1);
    // The oneof's name is not part of the binary format, but generated accessors are named after
    // it, so code that uses the wrapper depends on it.
    EXPECT_EQ(wrapper->oneof_decl(0)->name(), "union");
    const FieldDescriptor* safe = wrapper->FindFieldByName("safe");
    const FieldDescriptor* cast = wrapper->FindFieldByName("cast");
    ASSERT_NE(safe, nullptr);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(safe->number(), 1);
    // Comparing pointers is enough, because a descriptor pool holds one descriptor object for each
    // type. The same goes for the oneof and file comparisons below.
    EXPECT_EQ(safe->enum_type(), e);
    EXPECT_EQ(safe->containing_oneof(), wrapper->oneof_decl(0));
    EXPECT_EQ(cast->number(), 2);
    // An int32 can carry a number that has no enumerator, for example a combination of flags. A
    // proto2 enumeration field can't: when parsing meets an unknown number, it goes to the unknown
    // fields and the field stays unset.
    EXPECT_EQ(cast->type(), FieldDescriptor::TYPE_INT32);
    EXPECT_EQ(cast->containing_oneof(), wrapper->oneof_decl(0));
    // Being in the same package would not be enough; both have to be declared in one .proto file.
    EXPECT_EQ(e->file(), wrapper->file()) << "the enumeration stands in its wrapper's file";
}

// Chosen to cover different starts. D3D12_FILL_MODE begins at 2, which proto2 allows, DXGI_FORMAT
// at -1, and the throttle policy jumps from 0 to 255. _S_OK has a leading underscore; plain S_OK
// is a macro in the Windows headers and would be replaced in generated code. Enumerator names
// belong to the scope around the enumeration, not to the enumeration, so a name like FILTER_NONE
// can occur just once in its package.
const EnumCase kEnums[] = {
    {"serializer.proto.D3D12.PROTO_D3D12_FILL_MODE_ENUM",
     {{"D3D12_FILL_MODE_WIREFRAME", 2}, {"D3D12_FILL_MODE_SOLID", 3}}},
    {"serializer.proto.DXGIFormat.PROTO_DXGI_FORMAT_ENUM",
     {{"DXGI_FORMAT_FORCE_UINT", -1}, {"DXGI_FORMAT_UNKNOWN", 0}, {"DXGI_FORMAT_R32G32B32A32_TYPELESS", 1}}},
    {"serializer.proto.D3D12.PROTO_D3D12_RESOURCE_STATES_ENUM",
     {{"D3D12_RESOURCE_STATE_COMMON", 0}, {"D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER", 1}}},
    {"serializer.proto.windows.PROTO_HRESULT_ENUM", {{"_S_OK", 0}}},
    {"serializer.proto.plb.PROTO_plbMarkerType_ENUM",
     {{"plbBeginBundle", 0},
      {"plbEndBundle", 1},
      {"plbBeginResourceBarrier", 2},
      {"plbEndResourceBarrier", 3},
      {"plbBeginExecuteIndirect", 4},
      {"plbEndExecuteIndirect", 5}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_COARSE_PIXEL_SIZE_MODE_ENUM",
     {{"COARSE_PIXEL_SIZE_NONE", 0},
      {"COARSE_PIXEL_SIZE_CONSTANT", 1},
      {"COARSE_PIXEL_SIZE_PER_PIXEL_RADIAL", 2}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_SAMPLETAPDISCARD_FILTER_TYPE_ENUM",
     {{"FILTER_NONE", 0}, {"FILTER_NULL_TEXELS", 1}, {"FILTER_BORDER_TEXELS", 2}, {"FILTER_BOTH", 3}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_COMMAND_QUEUE_THROTTLE_POLICY_ENUM",
     {{"D3D12_COMMAND_QUEUE_THROTTLE_DYNAMIC", 0}, {"D3D12_COMMAND_QUEUE_THROTTLE_MAX_PERFORMANCE", 255}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_RESOURCE_FLAGS_0001_ENUM",
     {{"D3D12_RESOURCE_FLAG_ALLOW_PROCEDURAL_TEXTURE", 1024}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_SB_TOKENIZED_PROGRAM_TYPE_0001_ENUM",
     {{"D3D12_SB_TEXEL_SHADER", 6}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_RESOURCE_STATES_0001_ENUM",
     {{"D3D12_RESOURCE_STATE_PROCEDURAL_TEXTURE", 16384}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_DESCRIPTOR_HEAP_TYPE_0001_ENUM",
     {{"D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV_PTV", 0}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_SHADER_VISIBILITY_0001_ENUM",
     {{"D3D12_SHADER_VISIBILITY_TEXEL", 6}}},
    {"serializer.proto.vrx12ext.PROTO_D3D12_DESCRIPTOR_RANGE_TYPE_0001_ENUM",
     {{"D3D12_DESCRIPTOR_RANGE_TYPE_PTV", 4}}},
};
// Named by the enumeration member, so these names also have to differ after conversion. The tests
// are registered as Examples/EnumerationLayout, apart from the plain EnumerationLayout tests
// below.
INSTANTIATE_TEST_SUITE_P(Examples, EnumerationLayout, ::testing::ValuesIn(kEnums),
                         schema_test::NameByType<&EnumCase::enumeration>{});

// A plain TEST, so it has no parameter and does not use the fixture class of that name. It checks
// a combined value in the middle of an enumeration, where the leading enumerators of the table
// above don't reach.
TEST(EnumerationLayout, GenericReadStandsBetweenCopySourceAndResolveDest)
{
    const auto* e = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(
        "serializer.proto.D3D12.PROTO_D3D12_RESOURCE_STATES_ENUM");
    ASSERT_NE(e, nullptr);
    const auto* copy_source = e->FindValueByName("D3D12_RESOURCE_STATE_COPY_SOURCE");
    const auto* generic_read = e->FindValueByName("D3D12_RESOURCE_STATE_GENERIC_READ");
    const auto* resolve_dest = e->FindValueByName("D3D12_RESOURCE_STATE_RESOLVE_DEST");
    // All three are needed below, where a missing one would be dereferenced as null.
    ASSERT_TRUE(copy_source && generic_read && resolve_dest);
    // The value combines several read states: 1 + 2 + 64 + 128 + 512 + 2048 = 2755. Sorted by
    // number it falls after COPY_SOURCE with 2048 and before RESOLVE_DEST with 4096, not next to
    // the single states it contains.
    EXPECT_EQ(generic_read->number(), 2755);
    // index() is the position in the declaration. Together with the next line it shows that the
    // three are direct neighbours, which the ascending check alone would not.
    EXPECT_EQ(generic_read->index(), copy_source->index() + 1);
    EXPECT_EQ(resolve_dest->index(), generic_read->index() + 1);
    // PRESENT and COMMON are both 0 in D3D12. COMMON is the name that is kept, as the first
    // enumerator in the table above shows, so a state of 0 reads back as COMMON.
    EXPECT_EQ(e->FindValueByName("D3D12_RESOURCE_STATE_PRESENT"), nullptr) << "an alias of value 0";
}

// The vrx12ext enumeration file declares every wrapper first, then the enumerations, both in one order.
TEST(EnumerationLayout, DriverExtensionFileOrder)
{
    // The pool knows files by their path relative to the import root, with the folder and forward
    // slashes, the same form that SchemaCounts splits at the slash.
    const auto* file =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName("vrx12ext/vrx12ext_enums.proto");
    ASSERT_NE(file, nullptr);
    // Base names without the PROTO_ prefix and the _ENUM suffix, which the loop adds, so that one
    // list serves both sequences. An entry added here also means raising the three 9s below.
    const char* order[] = {"D3D12_COARSE_PIXEL_SIZE_MODE",        "D3D12_RESOURCE_FLAGS_0001",
                           "D3D12_SAMPLETAPDISCARD_FILTER_TYPE",  "D3D12_SB_TOKENIZED_PROGRAM_TYPE_0001",
                           "D3D12_COMMAND_QUEUE_THROTTLE_POLICY", "D3D12_RESOURCE_STATES_0001",
                           "D3D12_DESCRIPTOR_HEAP_TYPE_0001",     "D3D12_SHADER_VISIBILITY_0001",
                           "D3D12_DESCRIPTOR_RANGE_TYPE_0001"};
    // Stops before the loop, which would otherwise index past the end if the file declared fewer.
    // The 9 is also the wrapper count of vrx12ext in SchemaCounts.
    ASSERT_EQ(file->message_type_count(), 9);
    ASSERT_EQ(file->enum_type_count(), 9);
    for (int i = 0; i < 9; ++i)
    {
        // For index 0 this expects the message PROTO_D3D12_COARSE_PIXEL_SIZE_MODE and the
        // enumeration PROTO_D3D12_COARSE_PIXEL_SIZE_MODE_ENUM. Messages and enumerations are
        // indexed separately, so the loop compares the order within each group and not how the two
        // groups are placed in the file.
        EXPECT_EQ(file->message_type(i)->name(), std::string("PROTO_") + order[i]);
        EXPECT_EQ(file->enum_type(i)->name(), std::string("PROTO_") + order[i] + "_ENUM");
    }
}

// A generated file that a hand-written file completes imports it publicly.
TEST(SchemaImports, HandWrittenPartnersArePublic)
{
    // The importing file comes first, the file it must import publicly second. A public import is
    // passed on: whoever imports d3d12_structs.proto also sees the messages of
    // d3d12_structs_manual.proto without naming that file. With a plain import, files that rely on
    // this would no longer compile. A file with two partners, such as id3d12device_args.proto,
    // takes two rows.
    const std::pair<const char*, const char*> pairs[] = {
        {"d3d12/d3d12_structs.proto", "d3d12/d3d12_structs_manual.proto"},
        {"dxgi/dxgi_structs.proto", "dxgi/dxgi_structs_manual.proto"},
        {"d3dcompiler/d3dcompiler_functions_args.proto",
         "d3dcompiler/d3dcompiler_functions_args_manual.proto"},
        {"d3d12/id3d12graphicscommandlist_args.proto", "d3d12/id3d12graphicscommandlist_args_manual.proto"},
        {"d3d12/id3d12device_args.proto", "d3d12/id3d12device_args_manual.proto"},
        {"d3d12/id3d12device_args.proto", "d3d12/d3d12_structs_manual1.proto"},
        {"d3d11/id3d11devicecontext_args.proto", "d3d11/id3d11devicecontext_args_manual.proto"},
        {"dxgi/idxgiswapchain_args.proto", "dxgi/idxgiswapchain_args_manual.proto"},
        {"vrx12ext/vrx12ext_structs.proto", "d3d12/d3d12_structs_manual1.proto"},
        {"vrx12ext/vrx12ext_functions_args.proto", "d3d12/d3d12_structs_manual1.proto"},
    };
    for (const auto& [file_name, partner] : pairs)
    {
        const auto* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file_name);
        // Ends the whole test, so the rows after a missing file are not checked in that run.
        ASSERT_NE(file, nullptr) << file_name;
        bool found = false;
        // Goes through public imports alone; a plain import of the partner is not in this list and
        // leaves found at false. The comparison is by text, as name() is a string and partner a
        // character pointer, and it needs the full path with the folder. Further public imports
        // are allowed.
        for (int i = 0; i < file->public_dependency_count(); ++i)
            found = found || file->public_dependency(i)->name() == partner;
        EXPECT_TRUE(found) << file_name << " imports " << partner << " publicly";
    }
}

} // namespace
