// The DirectX shader compiler's objects this library uses, declared from its published interface.
#pragma once

#include "shadertools/ComTypes.h"

namespace vastel::shadertools
{

using DxcCreateInstanceFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// These interfaces are called through their virtual tables, so the order of the methods is the
// binary contract. Inserting, removing or reordering one would make later calls land in the wrong
// slot; methods nobody calls still have to keep their place.
struct IDxcBlob : public IUnknown
{
    virtual void* STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};

struct IDxcBlobEncoding : public IDxcBlob
{
    // The code page is meaningful only when known comes back true.
    virtual HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* codePage) = 0;
};

// Makes the blobs that the compiler and the container reflection take as input. Parameters typed
// as void* or IUnknown stand for more specific COM types; a pointer passes the same way, but the
// caller must supply the right object.
struct IDxcLibrary : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetMalloc(void* malloc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob* blob, UINT32 offset, UINT32 length,
                                                         IDxcBlob** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromFile(const WCHAR* fileName, UINT32* codePage,
                                                         IDxcBlobEncoding** blob) = 0;
    // The blob refers to the caller's text without copying it, so that memory must stay valid and
    // unchanged until the blob is released.
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingFromPinned(const void* text, UINT32 size,
                                                                       UINT32 codePage,
                                                                       IDxcBlobEncoding** blob) = 0;
    // Copies the text, so the caller may free its own buffer once the call returns.
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnHeapCopy(const void* text, UINT32 size,
                                                                       UINT32 codePage,
                                                                       IDxcBlobEncoding** blob) = 0;
    // The blob takes over the text, which must have come from the given allocator because the blob
    // frees it there.
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnMalloc(const void* text, void* malloc,
                                                                     UINT32 size, UINT32 codePage,
                                                                     IDxcBlobEncoding** blob) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIncludeHandler(IUnknown** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStreamFromBlobReadOnly(IDxcBlob* blob, IUnknown** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlobAsUtf8(IDxcBlob* blob, IDxcBlobEncoding** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlobAsUtf16(IDxcBlob* blob, IDxcBlobEncoding** result) = 0;
};

// Load has to succeed before the other calls. The usual path is FindFirstPartKind with a code such
// as kPartDxil, then GetPartContent or GetPartReflection with the index it returned.
struct IDxcContainerReflection : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Load(IDxcBlob* container) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPartCount(UINT32* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPartKind(UINT32 index, UINT32* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPartContent(UINT32 index, IDxcBlob** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirstPartKind(UINT32 kind, UINT32* result) = 0;
    // The iid chooses the kind of view: kIID_ID3D12ShaderReflection for a single shader,
    // kIID_ID3D12LibraryReflection for a library.
    virtual HRESULT STDMETHODCALLTYPE GetPartReflection(UINT32 index, REFIID iid, void** object) = 0;
};

struct IDxcCompiler : public IUnknown
{
    // A successful HRESULT says only that the compiler ran. Whether the source compiled, and its
    // error text, must be read from the result object.
    virtual HRESULT STDMETHODCALLTYPE Compile(IDxcBlob* source, const WCHAR* sourceName,
                                              const WCHAR* entryPoint, const WCHAR* targetProfile,
                                              const WCHAR** arguments, UINT32 argCount, const void* defines,
                                              UINT32 defineCount, IUnknown* includeHandler,
                                              IUnknown** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Preprocess(IDxcBlob* source, const WCHAR* sourceName,
                                                 const WCHAR** arguments, UINT32 argCount,
                                                 const void* defines, UINT32 defineCount,
                                                 IUnknown* includeHandler, IUnknown** result) = 0;
    // Takes a container blob and returns its listing as text in a new blob, which the caller
    // releases.
    virtual HRESULT STDMETHODCALLTYPE Disassemble(IDxcBlob* source, IDxcBlobEncoding** disassembly) = 0;
};

// Identifiers come in pairs for DxcCreateInstanceFn: the CLSID picks the object to create, the IID
// the interface returned for it. The IID must match the struct through which the pointer is then
// used.
inline constexpr GUID kCLSID_DxcLibrary = {
    0x6245D6AF, 0x66E0, 0x48FD, {0x80, 0xB4, 0x4D, 0x27, 0x17, 0x96, 0x74, 0x8C}};
inline constexpr GUID kIID_IDxcLibrary = {
    0xE5204DC7, 0xD18C, 0x4C3C, {0xBD, 0xFB, 0x85, 0x16, 0x73, 0x98, 0x0F, 0xE7}};
inline constexpr GUID kCLSID_DxcContainerReflection = {
    0xB9F54489, 0x55B8, 0x400C, {0xBA, 0x3A, 0x16, 0x75, 0xE4, 0x72, 0x8B, 0x91}};
inline constexpr GUID kIID_IDxcContainerReflection = {
    0xD2C21B26, 0x8350, 0x4BDC, {0x97, 0x6A, 0x33, 0x1C, 0xE6, 0xF4, 0xC5, 0x4C}};
inline constexpr GUID kCLSID_DxcCompiler = {
    0x73E22D93, 0xE6CE, 0x47F3, {0xB5, 0xBF, 0xF0, 0x66, 0x4F, 0x39, 0xC1, 0xB0}};
inline constexpr GUID kIID_IDxcCompiler = {
    0x8C210BF3, 0x011F, 0x4422, {0x8D, 0x70, 0x6F, 0x9A, 0xCB, 0x8D, 0xB6, 0x17}};
inline constexpr GUID kCLSID_DxcAssembler = {
    0xD728DB68, 0xF903, 0x4F80, {0x94, 0xCD, 0xDC, 0xCF, 0x76, 0xEC, 0x71, 0x51}};
inline constexpr GUID kIID_IDxcAssembler = {
    0x091F7A26, 0x1C1F, 0x4948, {0x90, 0x4B, 0xE6, 0xE3, 0xA8, 0xA7, 0x71, 0xD5}};
inline constexpr GUID kCLSID_DxcValidator = {
    0x8CA3E215, 0xF728, 0x4CF3, {0x8C, 0xDD, 0x88, 0xAF, 0x91, 0x75, 0x87, 0xA1}};
inline constexpr GUID kIID_IDxcValidator = {
    0xA6E82BD2, 0x1FD7, 0x4826, {0x98, 0x11, 0x28, 0x57, 0xE7, 0x97, 0xF4, 0x9A}};
inline constexpr GUID kCLSID_DxcDiaDataSource = {
    0xCD1F6B73, 0x2AB0, 0x484D, {0x8E, 0xDC, 0xEB, 0xE7, 0xA4, 0x3C, 0xA0, 0x9F}};
// Has the same value as kIID_ID3DBlob. Both interfaces have the same two methods in the same
// order, so one identifier serves for both.
inline constexpr GUID kIID_IDxcBlob = {
    0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};

// Container part codes: four characters read as a little-endian 32-bit value.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte: 'D', 'X', 'I', 'L' are 0x44, 0x58, 0x49, 0x4C
    // and give 0x4C495844. Going through uint8_t keeps a negative char from spreading its sign
    // into the higher bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kPartDxil = FourCC('D', 'X', 'I', 'L');
// The form of the DXIL program that carries debug information, stored as a part separate from
// kPartDxil.
inline constexpr uint32_t kPartIldb = FourCC('I', 'L', 'D', 'B');

} // namespace vastel::shadertools
