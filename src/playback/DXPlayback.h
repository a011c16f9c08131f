// The playback client: starts and connects the player, sends commands and reads replies on the caller's
// thread.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "playback/ChannelHelper.h"
#include "playback/FrameSource.h"
#include "runtime/platform/Process.h"
#include "vastel/IDXPlayback.h"
#include "vastel/PlaybackSettings.h"

namespace vastel
{

inline constexpr const char* kPlayerProgram = "QorPlayer";

// Limits of the player's life cycle and of each exchange, and where its program lies.
struct PlaybackLimits
{
    std::chrono::milliseconds connect{15000};   // from the start until the handshake is done
    std::chrono::milliseconds helloReply{2000}; // one attempt, from its connection to the hello reply's end
    std::chrono::milliseconds stop{3000};       // for a player asked to stop, before it is ended
    std::chrono::milliseconds progress{60000};  // an exchange without a byte moving, before it fails
    std::chrono::milliseconds exchange{300000}; // one exchange (the request and its whole reply) in all
    uint64_t replyBytes = channel::kDefaultReplyBudget; // what one reply may hold in all
    std::string playerFolder;                           // empty: the host executable's folder
};

// The frame's pre-frame call count and capture path are copied at construction: the host may destroy the
// frame file and keep using its playback.
class TCPChannel;
struct HandshakeAttempt;

class DXPlayback final : public IDXPlayback
{
public:
    DXPlayback(const IPlaybackFrameSource& frame, const PlaybackSettings& settings,
               PlaybackLimits limits = {});
    ~DXPlayback() override;
    DXPlayback(const DXPlayback&) = delete;
    DXPlayback& operator=(const DXPlayback&) = delete;

    int32_t Connect(std::unique_ptr<INetworkChannel>& channel) override;
    int32_t FetchResults(FetchedResults& results) override;
    int32_t ReplayRegion(const ReplayRequest& request, ReplayResults& results) override;
    int32_t QueryString(QueryStringReply& reply) override;
    int32_t QueryCommand6(const Command6Request& request, Command6Reply& reply) override;
    int32_t QueryCommand7(const std::vector<uint64_t>& request, Command7Reply& reply) override;
    int32_t KeepAlive() override;
    void Disconnect() override;

    bool IsConnected() const { return m_connected; }
    const PlaybackSettings& Settings() const { return m_settings; }
    // The started player's process id while one is recorded, else -1.
    pid_t PlayerProcessId() const { return m_player.IsStarted() ? m_player.Id() : -1; }

private:
    // Every operation's end is a status: what follows a failure changes the state first and cannot fail
    // itself (its log line may be lost, never thrown).
    template <class F> int32_t Exchange(F&& exchange);
    int32_t StartAndConnect(std::unique_ptr<INetworkChannel>& channel);
    // Whether the socket with that inode (the peer of a channel to the port, or a listener) is held by the
    // started player or its process group, told before the deadline; held only when the player still holds
    // its id once the search is done, so that what was read by that id was the player's.
    Qor::Platform::SocketSearch SearchPeer(uint64_t socketInode,
                                           std::chrono::steady_clock::time_point deadline);
    // Ends the player and tells that the handshake was not completed in time, and why when known.
    int32_t ConnectTimedOut(std::string_view why) noexcept;
    // The end of a start whose attempt was answered (completed, or refused for its reply): connected when
    // the peer is the player and the handshake was completed, otherwise the status that says why not.
    int32_t AnsweredStatus(HandshakeAttempt& attempt, std::unique_ptr<INetworkChannel>& channel,
                           std::chrono::steady_clock::time_point deadline) noexcept;
    // The status of a handshake whose peer is no socket of the player's group when the player ended or
    // closed the channel since it answered; 0 when neither, or when the socket that answered is still open
    // (another program answered, whether or not the player has ended since).
    int32_t PeerLeftStatus(const TCPChannel& channel,
                           std::chrono::steady_clock::time_point deadline) noexcept;
    // Waits for a recorded player within the stop limit, then ends it and what it started; forgets it either
    // way.
    void StopPlayer() noexcept;
    // Ends a player whose start failed past its spawn, at once.
    void EndStartedPlayer() noexcept;
    // Forgets a player that was reaped (its group was ended as it was): nothing is signalled again.
    void ForgetEndedPlayer() noexcept;
    // Logs what the player wrote since the last call, one line each (a line longer than a log line goes in
    // pieces, each after the first marked as continued); an unfinished last line waits for its end unless the
    // player has ended.
    void LogPlayerOutput(bool playerEnded = false) noexcept;
    // Closes the channel after a failed exchange.
    void CloseChannel() noexcept;
    // After a channel the player closed mid-exchange: gives it the stop limit to end, and tells how it ended.
    void LogPlayerEndMidExchange() noexcept;

    // Reads what the player writes into the log while a wait of the playback lasts, so that a player never
    // waits on its full output pipe while the playback waits on it.
    class OutputReader final : public Qor::Platform::WaitCompanion
    {
    public:
        explicit OutputReader(DXPlayback& playback) : m_playback(playback) {}
        int Descriptor() const noexcept override { return m_playback.m_player.OutputDescriptor(); }
        void Serve() noexcept override { m_playback.LogPlayerOutput(); }

    private:
        DXPlayback& m_playback;
    };

    bool m_connected = false;
    channel::ChannelHelper m_channel;
    uint64_t m_preFrameCalls;
    std::string m_capturePath;
    PlaybackSettings m_settings;
    PlaybackLimits m_limits;
    Qor::Platform::Process m_player;
    OutputReader m_outputReader{*this};
    // The player's output line being received; a longer line is logged in pieces of this size.
    std::array<char, 512> m_outputLine{};
    size_t m_outputLength = 0;
    bool m_outputContinues = false; // the line being received was cut: its next piece is a continuation
};

// The settings message for a capture path and the host's settings.
PlayerSettingsMessage MakePlayerSettingsMessage(const std::string& capturePath,
                                                const PlaybackSettings& settings);

// Call indices of a request counted from the first capture call, and of results back from the first frame
// call.
void RebaseToPlayer(ReplayRequest& request, uint64_t preFrameCalls);
void RebaseToHost(ReplayResults& results, uint64_t preFrameCalls);

std::unique_ptr<IDXPlayback> CreatePlayback(const IPlaybackFrameSource& frame,
                                            const PlaybackSettings& settings);

} // namespace vastel
