// The host's handle on the player process: connect, replay regions, queries; one exchange per call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vastel/INetworkChannel.h"
#include "vastel/PlaybackRecords.h"

namespace vastel
{

// Statuses of the playback operations.
enum PlaybackStatus : int32_t
{
    kPlaybackOk = 0,
    kPlaybackNotConnected = 1,
    kPlaybackAlreadyConnected = 2,
    kPlaybackPlayerNotFound = 3,
    kPlaybackPlayerFailed = 4,    // failed to start, or ended before the settings were sent
    kPlaybackConnectTimedOut = 5, // the handshake was not completed within the time limit, or the player
                                  // answered it in a way no retry mends (the log line says which)
    kPlaybackChannelBroken = 6,   // the player broke the channel format; the channel is no longer used
    kPlaybackPortInUse = 7,       // another process holds the player's port (nothing was sent to it)
    kPlaybackPlayerTimedOut = 8,  // no byte moved within the progress limit, or the exchange passed its own
                                  // limit; the channel is closed
    kPlaybackChannelLost = 9,     // the player closed the channel (right after the handshake included) or a
                                  // transfer failed; the channel is closed
    kPlaybackOutOfMemory = 10,    // memory ran out; the channel (if any) is closed, the results are unchanged
};

// The loopback port the player listens on and the client connects to.
inline constexpr uint16_t kPlaybackPort = 27072;

// A playback copies its frame file's capture path and pre-frame call count when it is made and never refers
// to the frame file again, so it may outlive it: a host may destroy the frame file and keep playing.
// One thread at a time uses a playback (every exchange is synchronous on the caller's thread); playbacks of
// different frame files may live on different threads. Every player listens on the same loopback port
// (kPlaybackPort): while one player listens there, the player another playback starts cannot, and that
// Connect answers kPlaybackPortInUse. A player that stops listening once it accepted its client (as the
// bundled stand-in does) leaves the port to the next, and two playbacks are then connected at once.
//
// What the library needs of a host: on Linux 5.4 and later, nothing about the host's own children. The player
// is held by a process descriptor, so a host may reap its children itself (a SIGCHLD handler calling
// waitpid(-1, ...)) or ignore SIGCHLD: no signal, wait or check of the peer goes to an id the system gave to
// another process. How a player the host reaped ended is logged from Linux 6.15 on (before, as not known),
// and what the player started is ended through the descriptor from Linux 6.9 on (before, by id while the
// player is not reaped, which a host that reaps can make too late). On an older system the player is held by
// its id, and the host must leave SIGCHLD alone. Connect may be called on any thread: the player ends with
// the host whichever thread started it. What the player writes is read while Connect and each exchange wait
// on it; between exchanges a player that writes more than its pipe holds waits until the next one.
class IDXPlayback
{
public:
    // Empty channel: start the player and connect; a channel: take over one the host already connected.
    virtual int32_t Connect(std::unique_ptr<INetworkChannel>& channel) = 0;
    virtual int32_t FetchResults(FetchedResults& results) = 0;
    virtual int32_t ReplayRegion(const ReplayRequest& request, ReplayResults& results) = 0;
    virtual int32_t QueryString(QueryStringReply& reply) = 0;
    virtual int32_t QueryCommand6(const Command6Request& request, Command6Reply& reply) = 0;
    virtual int32_t QueryCommand7(const std::vector<uint64_t>& request, Command7Reply& reply) = 0;
    virtual int32_t KeepAlive() = 0;
    virtual void Disconnect() = 0;
    virtual ~IDXPlayback() = default;
};

} // namespace vastel
