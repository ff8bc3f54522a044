#pragma once
// DirectSoundCapture 8 as the framework calls it: a capture buffer is a byte ring that a source
// fills in the buffer's PCM format (SDL's default recording device, or the virtual capture
// device of the tests). The read position is where the source has written up to; a
// notification position fires once the source has written the byte at that offset.
#include <cstdint>

#include "platform/sound/dsound.h"
#include "platform/win32/win_types.h"


constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

constexpr DWORD DSCBSTART_LOOPING = 0x1;
constexpr DWORD DSCBSTATUS_CAPTURING = 0x1;
constexpr DWORD DSCBSTATUS_LOOPING = 0x2;
constexpr DWORD DSCBLOCK_ENTIREBUFFER = 0x1;

struct DSCEFFECTDESC;

struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    DWORD dwFXCount;
    DSCEFFECTDESC* lpDSCFXDesc;
};

class IDirectSoundCaptureBuffer {
public:
    // IID_IDirectSoundNotify8 gives the buffer's notify interface (one more reference).
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Both positions are the read position: every byte before it has been captured.
    virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Copies of the bytes asked for; two regions when the range wraps past the end. One lock at
    // a time: a second Lock before the Unlock answers DSERR_INVALIDCALL.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                         DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
    // Capture continues from the position where it last stopped; without DSCBSTART_LOOPING it
    // stops at the end of the buffer.
    virtual HRESULT Start(DWORD flags) = 0;
    virtual HRESULT Stop() = 0;

protected:
    virtual ~IDirectSoundCaptureBuffer() = default;
};

class IDirectSoundCapture8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // PCM, 1 or 2 channels, 8 or 16 bits, 8000 to 48000 Hz; the size a whole number of blocks.
    virtual HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** buffer,
                                        void* outer) = 0;

protected:
    virtual ~IDirectSoundCapture8() = default;
};

// The default recording device (a null device GUID): the virtual capture device while a test
// has one installed, else SDL's default recording device. DSERR_NODRIVER when SDL has none to
// open (the caller then has no capture; nothing records silence in its place).
HRESULT DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture8** out, void* outer);
