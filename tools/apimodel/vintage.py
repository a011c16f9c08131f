"""The schema's vintage of the D3D12-side headers: which later declarations of the newer headers it leaves
out. Which interfaces and free functions it knows, with their token indices, is the checked-in model's own
(read through tools/gen/apimodel.py)."""

LATER_ENUMERATIONS = {
    "D3D12_BARRIER_ACCESS", "D3D12_BARRIER_LAYOUT", "D3D12_BARRIER_SYNC", "D3D12_BARRIER_TYPE",
    "D3D12_DEVICE_FACTORY_FLAGS", "D3D12_DEVICE_FLAGS", "D3D12_DRED_DEVICE_STATE",
    "D3D12_DRED_PAGE_FAULT_FLAGS", "D3D12_MESH_SHADER_TIER", "D3D12_RAYTRACING_PIPELINE_FLAGS",
    "D3D12_SAMPLER_FEEDBACK_TIER", "D3D12_SAMPLER_FLAGS", "D3D12_SHADER_CACHE_CONTROL_FLAGS",
    "D3D12_SHADER_CACHE_FLAGS", "D3D12_SHADER_CACHE_KIND_FLAGS", "D3D12_SHADER_CACHE_MODE",
    "D3D12_TEXTURE_BARRIER_FLAGS", "D3D12_TRI_STATE", "D3D12_WAVE_MMA_TIER", "D3D12_MESSAGE_CALLBACK_FLAGS",
}

LATER_STRUCTURES = {
    "D3D12_AUTO_BREADCRUMB_NODE1", "D3D12_BARRIER_GROUP", "D3D12_BARRIER_SUBRESOURCE_RANGE",
    "D3D12_BUFFER_BARRIER", "D3D12_DEPTH_STENCILOP_DESC1", "D3D12_DEPTH_STENCIL_DESC2",
    "D3D12_DEVICE_CONFIGURATION_DESC", "D3D12_DEVICE_REMOVED_EXTENDED_DATA2",
    "D3D12_DEVICE_REMOVED_EXTENDED_DATA3", "D3D12_DISPATCH_MESH_ARGUMENTS", "D3D12_DRED_ALLOCATION_NODE1",
    "D3D12_DRED_AUTO_BREADCRUMBS_OUTPUT1", "D3D12_DRED_BREADCRUMB_CONTEXT", "D3D12_DRED_PAGE_FAULT_OUTPUT1",
    "D3D12_DRED_PAGE_FAULT_OUTPUT2", "D3D12_FEATURE_DATA_DISPLAYABLE",
    "D3D12_FEATURE_DATA_PROTECTED_RESOURCE_SESSION_TYPES",
    "D3D12_FEATURE_DATA_PROTECTED_RESOURCE_SESSION_TYPE_COUNT", "D3D12_GLOBAL_BARRIER", "D3D12_MIP_REGION",
    "D3D12_PROTECTED_RESOURCE_SESSION_DESC1", "D3D12_QUERY_DATA_PIPELINE_STATISTICS1",
    "D3D12_RAYTRACING_PIPELINE_CONFIG1", "D3D12_RESOURCE_DESC1", "D3D12_SAMPLER_DESC2",
    "D3D12_SHADER_CACHE_SESSION_DESC", "D3D12_TEX2DMS_ARRAY_UAV", "D3D12_TEX2DMS_UAV", "D3D12_TEXTURE_BARRIER",
} | {"D3D12_FEATURE_DATA_D3D12_OPTIONS%d" % n for n in range(7, 16)}

LATER_UNION_MEMBERS = {
    "D3D12_UNORDERED_ACCESS_VIEW_DESC": {"Texture2DMS", "Texture2DMSArray"},
    "D3D12_VERSIONED_DEVICE_REMOVED_EXTENDED_DATA": {"Dred_1_2", "Dred_1_3"},
}


# Enumerators the newer headers added to enumerations the schema already knows.
LATER_ENUMERATORS = {
    "D3D12_AUTO_BREADCRUMB_OP": {"D3D12_AUTO_BREADCRUMB_OP_DISPATCHMESH", "D3D12_AUTO_BREADCRUMB_OP_ENCODEFRAME",
                                 "D3D12_AUTO_BREADCRUMB_OP_RESOLVEENCODEROUTPUTMETADATA"},
    "D3D12_BLEND": {"D3D12_BLEND_ALPHA_FACTOR", "D3D12_BLEND_INV_ALPHA_FACTOR"},
    "D3D12_COMMAND_LIST_TYPE": {"D3D12_COMMAND_LIST_TYPE_NONE"},
    "D3D12_COMPARISON_FUNC": {"D3D12_COMPARISON_FUNC_NONE"},
    "D3D12_DRED_ALLOCATION_TYPE": {"D3D12_DRED_ALLOCATION_TYPE_VIDEO_ENCODER",
                                   "D3D12_DRED_ALLOCATION_TYPE_VIDEO_ENCODER_HEAP"},
    "D3D12_FEATURE": {"D3D12_FEATURE_DISPLAYABLE", "D3D12_FEATURE_PROTECTED_RESOURCE_SESSION_TYPE_COUNT",
                      "D3D12_FEATURE_PROTECTED_RESOURCE_SESSION_TYPES"}
                     | {"D3D12_FEATURE_D3D12_OPTIONS%d" % n for n in range(7, 16)},
    "D3D12_HEAP_FLAGS": {"D3D12_HEAP_FLAG_CREATE_NOT_RESIDENT", "D3D12_HEAP_FLAG_CREATE_NOT_ZEROED"},
    "D3D12_INDIRECT_ARGUMENT_TYPE": {"D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_RAYS",
                                     "D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_MESH"},
    "D3D12_QUERY_HEAP_TYPE": {"D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS1"},
    "D3D12_QUERY_TYPE": {"D3D12_QUERY_TYPE_PIPELINE_STATISTICS1"},
    "D3D12_RESOLVE_MODE": {"D3D12_RESOLVE_MODE_ENCODE_SAMPLER_FEEDBACK", "D3D12_RESOLVE_MODE_DECODE_SAMPLER_FEEDBACK"},
    "D3D12_RESOURCE_FLAGS": {"D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY",
                             "D3D12_RESOURCE_FLAG_RAYTRACING_ACCELERATION_STRUCTURE"},
    "D3D12_RESOURCE_STATES": {"D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE"},
    "D3D12_ROOT_SIGNATURE_FLAGS": {"D3D12_ROOT_SIGNATURE_FLAG_DENY_AMPLIFICATION_SHADER_ROOT_ACCESS",
                                   "D3D12_ROOT_SIGNATURE_FLAG_DENY_MESH_SHADER_ROOT_ACCESS",
                                   "D3D12_ROOT_SIGNATURE_FLAG_CBV_SRV_UAV_HEAP_DIRECTLY_INDEXED",
                                   "D3D12_ROOT_SIGNATURE_FLAG_SAMPLER_HEAP_DIRECTLY_INDEXED"},
    "D3D12_SHADER_VISIBILITY": {"D3D12_SHADER_VISIBILITY_AMPLIFICATION", "D3D12_SHADER_VISIBILITY_MESH"},
    "D3D12_STATE_SUBOBJECT_TYPE": {"D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG1"},
    "D3D12_STATIC_BORDER_COLOR": {"D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK_UINT",
                                  "D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE_UINT"},
    "D3D12_UAV_DIMENSION": {"D3D12_UAV_DIMENSION_TEXTURE2DMS", "D3D12_UAV_DIMENSION_TEXTURE2DMSARRAY"},
    "D3D_FEATURE_LEVEL": {"D3D_FEATURE_LEVEL_12_2"},
    "D3D_PRIMITIVE_TOPOLOGY": {"D3D_PRIMITIVE_TOPOLOGY_TRIANGLEFAN"},
    "DXGI_FORMAT": {"DXGI_FORMAT_SAMPLER_FEEDBACK_MIN_MIP_OPAQUE", "DXGI_FORMAT_SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE"},
}

# Enumerators whose value the newer headers moved: the count that closes the subobject types was one lower.
VINTAGE_VALUES = {
    "D3D12_STATE_SUBOBJECT_TYPE": {"D3D12_STATE_SUBOBJECT_TYPE_MAX_VALID": 12},
}


def filter_enumerators(enumeration, enumerators):
    later = LATER_ENUMERATORS.get(enumeration, ())
    values = VINTAGE_VALUES.get(enumeration, {})
    return [[name, values.get(name, value)] for name, value in enumerators if name not in later]


def excluded_enumeration(name):
    return name in LATER_ENUMERATIONS or name.startswith("D3D_FORMAT_") or name == "D3D12_SHADER_VERSION_TYPE"


def excluded_structure(name):
    return name in LATER_STRUCTURES


def filter_members(structure, members):
    later = LATER_UNION_MEMBERS.get(structure)
    if not later:
        return members
    out = []
    for m in members:
        if "members" in m:
            m = dict(m)
            m["members"] = filter_members(structure, m["members"])
        elif m.get("name") in later:
            continue
        out.append(m)
    return out


# Parameters the schema's headers left unnamed, under the names the IDL compiler gave them.
UNNAMED_PARAMETERS = {
    ("ID3D12DeviceRemovedExtendedDataSettings", "SetAutoBreadcrumbsEnablement"):
        ["__MIDL__ID3D12DeviceRemovedExtendedDataSettings0000"],
    ("ID3D12DeviceRemovedExtendedDataSettings", "SetPageFaultEnablement"):
        ["__MIDL__ID3D12DeviceRemovedExtendedDataSettings0001"],
    ("ID3D12DeviceRemovedExtendedDataSettings", "SetWatsonDumpEnablement"):
        ["__MIDL__ID3D12DeviceRemovedExtendedDataSettings0002"],
}

# Arrays the header annotates only as optional pointers; the schema carries them as arrays.
REPEATED_PARAMETERS = {
    ("ID3D12GraphicsCommandList", "OMSetRenderTargets"): {"pRenderTargetDescriptors"},
}


def complete(model):
    """Declarations the C++ view of the newer headers hides or renames: the IDL-only LUID of d3d12, the
    unnamed parameters of the schema's headers."""
    for folder in model.values():
        for iface in folder["interfaces"]:
            for m in iface["methods"]:
                for p in m["params"]:
                    if p["name"] in REPEATED_PARAMETERS.get((iface["name"], m["name"]), ()):
                        p["repeated"] = True
                names = UNNAMED_PARAMETERS.get((iface["name"], m["name"]))
                if names:
                    for p, name in zip(m["params"], names):
                        p["name"] = name
    d3d12 = model["d3d12"]
    if not any(s["name"] == "LUID" for s in d3d12["structures"]):
        d3d12["structures"].append({"name": "LUID", "members": [
            {"name": "LowPart", "ctype": "DWORD", "kind": "scalar", "scalar": "uint32"},
            {"name": "HighPart", "ctype": "LONG", "kind": "scalar", "scalar": "int32"}]})
