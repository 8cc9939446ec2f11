/*
 * Runs one sync between two vaults over a connected socket, as client or server. run prepares the
 * engine, lets handshake prove the sync key, and then lets exchange trade change sets: the client
 * sends first, the server applies and confirms, and then the roles swap. Messages go through send
 * and receive, which seal and open them on m_channel, so their order must match on both ends.
 * m_remote holds what this vault knows of the peer, and is saved as each direction is completed.
 * Failures go through fail, which closes the socket.
 */
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"

#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "frameworks/CoreRurureru/QVSyncManager.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace rr {

using namespace QVWiFiSyncFrames;

namespace {
// Socket waits are cut into slices this long so that a stop request or the deadline is noticed
// between them.
constexpr int kWaitSliceMs = 100;
constexpr int kRecordsPerBatch = 500;
// What one run may bring in; more is refused rather than held in memory.
constexpr qint64 kMaxIncomingBytes = qint64(1) << 30;
// Room for the seal and the message header around a batch.
constexpr qsizetype kFrameOverhead = 64;

QString remotePrefix(QVWiFiSyncChannel::Role role)
{
    return role == QVWiFiSyncChannel::Role::Server ? QStringLiteral("phone:") : QStringLiteral("desktop:");
}
} // namespace

QString QVWiFiSyncSession::errorDomain()
{
    return QStringLiteral("QVWiFiSyncErrorDomain");
}

QVWiFiSyncSession::QVWiFiSyncSession(Role role, VeilDBManager& manager, QTcpSocket& socket, Options options,
                                     Observer* observer)
    : m_role(role), m_manager(manager), m_socket(socket), m_options(std::move(options)), m_observer(observer),
      m_engine(manager), m_reader(m_options.maxFrameBytes)
{
}

// Records the reason only if no error is set yet, so the first cause survives when later steps
// fail as a result. The abort drops the connection at once, and the constant false lets callers
// return the call directly.
bool QVWiFiSyncSession::fail(Error* error, int code, const QString& reason)
{
    if (error && error->isNull()) {
        const QString description =
            code == ErrorSyncKey ? L("Sync Key mismatch") : L("Desktop WiFi sync failed");
        *error = Error(errorDomain(), code, description, reason);
    }
    m_socket.abort();
    return false;
}

void QVWiFiSyncSession::step(int number)
{
    if (m_observer && m_role == Role::Server)
        m_observer->enteredStep(number);
}

bool QVWiFiSyncSession::sendFrame(const QByteArray& payload, Error* error)
{
    // This checks the sealed size, and before anything is written, so the peer's reader is not
    // handed a length it must refuse.
    if (quint32(payload.size()) > m_options.maxFrameBytes)
        return fail(error, ErrorFrame, L("A record is too large to sync over the local network"));
    m_socket.write(frame(payload));
    // One deadline covers the whole frame, not each slice, so a peer that drains the socket very
    // slowly still runs into it.
    const QDeadlineTimer deadline(m_options.frameTimeoutMs);
    while (m_socket.bytesToWrite() > 0) {
        if (m_stop.stop_requested())
            return fail(error, ErrorConnection, L("The sync was cancelled"));
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return fail(error, ErrorConnection, L("The other device closed the connection"));
        if (deadline.hasExpired())
            return fail(error, ErrorConnection, L("The other device stopped answering"));
        m_socket.waitForBytesWritten(kWaitSliceMs);
    }
    return true;
}

// Loops between the reader and the socket until one frame is whole. Bytes already received are
// used up before the stop, state and deadline checks, so a frame that arrived just before the peer
// closed is still delivered.
std::optional<QByteArray> QVWiFiSyncSession::receiveFrame(Error* error)
{
    const QDeadlineTimer deadline(m_options.frameTimeoutMs);
    for (;;) {
        QByteArray payload;
        switch (m_reader.next(&payload)) {
        case FrameReader::State::Frame:
            return payload;
        case FrameReader::State::Invalid:
            fail(error, ErrorFrame, L("The other device sent a frame that is too large or empty"));
            return std::nullopt;
        case FrameReader::State::NeedMore:
            break;
        }
        // Never more than the frame being read needs, so a stream is held one frame at a time.
        if (m_socket.bytesAvailable() > 0) {
            // missing asks for the 4-byte prefix first and then for the rest of the frame. Later
            // frames stay in the socket's buffer, so the reader's limit can change between frames.
            m_reader.append(m_socket.read(m_reader.missing()));
            continue;
        }
        if (m_stop.stop_requested()) {
            fail(error, ErrorConnection, L("The sync was cancelled"));
            return std::nullopt;
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            fail(error, ErrorConnection, L("The other device closed the connection"));
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            fail(error, ErrorConnection, L("The other device stopped answering"));
            return std::nullopt;
        }
        m_socket.waitForReadyRead(kWaitSliceMs);
    }
}

bool QVWiFiSyncSession::send(const Message& message, Error* error)
{
    return sendFrame(m_channel->seal(encodeMessage(message)), error);
}

// Opens and decodes the next frame. A Failure from the peer is turned into a local error here, so
// callers do not see that type.
std::optional<Message> QVWiFiSyncSession::receiveAny(Error* error)
{
    const std::optional<QByteArray> sealed = receiveFrame(error);
    if (!sealed)
        return std::nullopt;
    const std::optional<QByteArray> plain = m_channel->open(*sealed);
    const std::optional<Message> message = plain ? decodeMessage(*plain) : std::nullopt;
    if (!message) {
        fail(error, ErrorFrame, L("The other device sent a frame that does not open or read"));
        return std::nullopt;
    }
    if (message->type == MessageType::Failure) {
        fail(error, ErrorPeer, L("The other device stopped the sync: %1").arg(message->text));
        return std::nullopt;
    }
    return message;
}

std::optional<Message> QVWiFiSyncSession::receive(MessageType type, Error* error)
{
    const std::optional<Message> message = receiveAny(error);
    if (message && message->type != type) {
        fail(error, ErrorFrame, L("The other device sent a step out of order"));
        return std::nullopt;
    }
    return message;
}

std::optional<Hello> QVWiFiSyncSession::receiveHello(bool withProof, Error* error)
{
    const std::optional<QByteArray> payload = receiveFrame(error);
    const std::optional<Hello> hello = payload ? decodeHello(*payload, withProof) : std::nullopt;
    // When no payload came, receiveFrame has already recorded the reason; only an unreadable
    // greeting is reported here.
    if (payload && !hello)
        fail(error, ErrorFrame, L("The other device does not speak this sync"));
    return hello;
}

// Exceptions thrown by the engine end as ErrorVault, unless an earlier error is already recorded.
// The cleanup after the first try block runs on success and failure alike.
bool QVWiFiSyncSession::run(std::stop_token stop, Error* error)
{
    m_stop = std::move(stop);
    m_operation = m_role == Role::Client ? m_options.operation : 0;
    bool done = false;
    try {
        m_engine.prepare();
        done = handshake(error);
        // The small handshake limit has to be lifted before exchange, whose batches may fill a
        // frame of the full size.
        m_reader.setLimit(m_options.maxFrameBytes);
        done = done && exchange(error);
    } catch (const std::exception& exception) {
        done = fail(error, ErrorVault, QString::fromUtf8(exception.what()));
    }
    try {
        // sendOutgoing may have put the queue on hold. The flag stays set after the release, so a
        // failed run that held the queue still prunes it just below.
        if (m_queueHeld)
            m_engine.setQueueHeld(false);
        if (done || m_queueHeld)
            m_engine.pruneQueue();
    } catch (const std::exception&) {
        // The queue is pruned again at the next end; nothing waits for it.
    }
    m_socket.disconnectFromHost();
    return done;
}

bool QVWiFiSyncSession::handshake(Error* error)
{
    // min keeps a configured limit that is even smaller than the handshake's in force.
    m_reader.setLimit(std::min(kMaxHandshakeFrameBytes, m_options.maxFrameBytes));
    m_channel.emplace(m_role, m_engine.syncKey());
    if (!m_channel->hasKey())
        return fail(error, ErrorSyncKey, L("This vault holds no Sync Key"));
    const QString mismatch = L("The other device does not hold this vault's Sync Key");
    if (m_role == Role::Client) {
        if (!sendFrame(encodeHello({m_channel->localNonce(), {}}), error))
            return false;
        const std::optional<Hello> hello = receiveHello(true, error);
        if (!hello)
            return false;
        // Checks the server's proof and opens the client's channel in one step; an empty answer is
        // the only sign of a mismatch.
        QByteArray proof = m_channel->acceptServer(hello->nonce, hello->proof);
        if (proof.isEmpty()) {
            // Our own (to the server, wrong) proof still goes, so that both sides can tell
            // their user why.
            sendFrame(QByteArray(kProofBytes, '\0'), nullptr);
            // The send above passes no error object. Otherwise a failed write would be recorded
            // first, and fail would then keep it instead of the mismatch.
            return fail(error, ErrorSyncKey, mismatch);
        }
        return sendFrame(proof, error);
    }
    const std::optional<Hello> hello = receiveHello(false, error);
    if (!hello)
        return false;
    // decodeHello has already fixed the nonce's length, so serverProof cannot come back empty for
    // a wrong size.
    if (!sendFrame(encodeHello({m_channel->localNonce(), m_channel->serverProof(hello->nonce)}), error))
        return false;
    const std::optional<QByteArray> proof = receiveFrame(error);
    if (!proof)
        return false;
    if (!m_channel->acceptClient(*proof))
        return fail(error, ErrorSyncKey, mismatch);
    step(StepKeyProven);
    return true;
}

// After the two Begin messages the client sends Applied, its changes and ChangesEnd; the server
// answers Applied, then sends its own changes and ChangesEnd, and the client closes with Applied.
// Each branch below is one side of that script, so a step moved in one must be moved in the other.
bool QVWiFiSyncSession::exchange(Error* error)
{
    Message begin;
    begin.type = MessageType::Begin;
    begin.deviceId = m_engine.deviceId();
    begin.name = m_options.name;
    if (m_role == Role::Client) {
        begin.operation = m_operation;
        if (!send(begin, error))
            return false;
        const std::optional<Message> answer = receive(MessageType::Begin, error);
        if (!answer)
            return false;
        m_engine.recordLocalChanges();
        // The record is found by the peer's device id, which the client learns only from this
        // answer. That is why its own Begin carries csn 0 and the real value follows in a separate
        // Applied message.
        m_remote = m_engine.remote(remotePrefix(m_role) + answer->deviceId);
        m_knownBefore = m_remote.isKnown();
        m_peerName = answer->name;
        Message held;
        held.type = MessageType::Applied;
        held.csn = m_remote.remoteCSNApplied;
        // The chain runs strictly left to right and stops at the first failure: the client does
        // not read the server's changes until its own have been confirmed.
        return send(held, error) && sendOutgoing(answer->csn, error) && expectApplied(m_sentHighest, error) &&
               receiveIncoming(error);
    }

    const std::optional<Message> request = receive(MessageType::Begin, error);
    if (!request)
        return false;
    // The decoder has already refused values above 4; this closes the lower end of the range.
    if (request->operation < QVSyncOperationSync)
        return fail(error, ErrorFrame, L("The other device asked for no operation"));
    m_operation = request->operation;
    m_peerName = request->name;
    // The observer can turn the peer down here, before any of this vault's state is sent in Begin.
    if (m_observer && !m_observer->peerReady(request->deviceId, request->name, m_operation))
        return fail(error, ErrorConnection, L("The sync was cancelled"));
    m_engine.recordLocalChanges();
    m_remote = m_engine.remote(remotePrefix(m_role) + request->deviceId);
    // Noted now because receiveIncoming fills in and saves the record before the server reaches
    // sendOutgoing, which needs to know how things stood when the run began.
    m_knownBefore = m_remote.isKnown();
    begin.csn = m_remote.remoteCSNApplied;
    if (!send(begin, error))
        return false;
    step(StepBegun);
    const std::optional<Message> held = receive(MessageType::Applied, error);
    if (!held || !receiveIncoming(error))
        return false;
    step(StepApplied);
    // held->csn is how far the client has applied this vault's changes, and so where a delta can
    // start.
    if (!sendOutgoing(held->csn, error))
        return false;
    step(StepSent);
    if (!expectApplied(m_sentHighest, error))
        return false;
    step(StepPeerApplied);
    step(StepDone);
    return true;
}

// Chooses between nothing, a delta and a full snapshot, sends the choice in batches and closes
// with ChangesEnd. peerApplied is the highest change set of this vault that the peer says it has
// applied.
bool QVWiFiSyncSession::sendOutgoing(qint64 peerApplied, Error* error)
{
    // Overwrite replaces the desktop's data with the device's, restore the other way round;
    // the side whose data goes sends all of it, the other nothing.
    const bool clientData = m_role == Role::Client;
    const bool sendsAll = (m_operation == QVSyncOperationOverwrite && clientData) ||
                          (m_operation == QVSyncOperationRestore && !clientData);
    const bool sendsNothing = (m_operation == QVSyncOperationOverwrite && !clientData) ||
                              (m_operation == QVSyncOperationRestore && clientData);
    m_engine.recordLocalChanges();
    const qint64 last = m_engine.lastLocalCSN();
    QVSyncChanges changes;
    if (!sendsNothing) {
        // The queue only reaches back to what this vault last knew the peer to hold.
        const bool delta = !sendsAll && m_operation != QVSyncOperationMerge && m_knownBefore &&
                           peerApplied >= m_remote.localCSNSeen && peerApplied <= last;
        // A snapshot puts the queue on hold at most once per run; run releases it at the end,
        // whatever the outcome.
        if (!delta && !m_queueHeld) {
            m_engine.setQueueHeld(true);
            m_queueHeld = true;
        }
        // With localCSNSeen 40 and last 55, a known peer reporting 48 gets a delta of what follows
        // 48 up to 55. One reporting 30 is behind what was noted for it, and one reporting 60
        // claims more than exists here; both get the snapshot, as does a merge or a new peer.
        changes = delta ? m_engine.localChangesAfter(peerApplied, last) : m_engine.snapshot(false);
    }
    // 1200 records go out as batches of 500, 500 and 200.
    for (qsizetype at = 0; at < changes.size(); at += kRecordsPerBatch) {
        QList<QVSyncChanges> batches{changes.mid(at, kRecordsPerBatch)};
        while (!batches.isEmpty()) {
            const QVSyncChanges batch = batches.takeFirst();
            Message message;
            message.type = MessageType::Changes;
            message.changes = encodeSyncChanges(batch);
            // Batches are limited by count, so large records can still overfill a frame. Such a
            // batch is halved until it fits; a single record that is still too large goes on to
            // sendFrame, which refuses it.
            if (message.changes.size() + kFrameOverhead > qsizetype(m_options.maxFrameBytes) &&
                batch.size() > 1) {
                const qsizetype half = batch.size() / 2;
                // The second half is put in front first and the first half before it, so the
                // records leave in their original order.
                batches.prepend(batch.mid(half));
                batches.prepend(batch.mid(0, half));
                continue;
            }
            if (!send(message, error))
                return false;
        }
    }
    // Sent even when there were no changes, because the receiver waits for it. The peer must echo
    // this csn, and expectApplied compares the echo with m_sentHighest.
    Message end;
    end.type = MessageType::ChangesEnd;
    end.csn = last;
    end.replaceAll = sendsAll;
    m_sentHighest = last;
    return send(end, error);
}

// Gathers batches in memory and touches the vault only at ChangesEnd, so a connection lost midway
// leaves none of them applied. It then confirms with the sender's highest csn.
bool QVWiFiSyncSession::receiveIncoming(Error* error)
{
    QVSyncChanges changes;
    qint64 bytes = 0;
    for (;;) {
        const std::optional<Message> message = receiveAny(error);
        if (!message)
            return false;
        if (message->type == MessageType::ChangesEnd) {
            step(StepReceived);
            const bool replaceAll = message->replaceAll;
            const qint64 highest = message->csn;
            const auto bookkeeping = [&] {
                // After a replacement the data here is the peer's own, so the peer counts as
                // holding everything up to the current local csn.
                if (replaceAll)
                    m_remote.localCSNSeen = m_engine.lastLocalCSN();
                // This is the value the next run reports to the peer, which uses it to decide
                // where its delta starts.
                m_remote.remoteCSNApplied = highest;
                if (m_remote.generation.isEmpty())
                    m_remote.generation = QVSyncSeal::newGeneration(1);
                m_remote.serviceType = QVSyncConfiguration::ServiceWiFi;
                if (!m_peerName.isEmpty())
                    m_remote.name = m_peerName;
                m_engine.saveRemote(m_remote);
            };
            // An empty set with replaceAll still goes through apply: replacing the data with no
            // records is not the same as having nothing new.
            if (changes.isEmpty() && !replaceAll) {
                bookkeeping();
            } else {
                // Kept apart from the caller's error so that fail below finds that one still null
                // and can file the reason under this session's domain and code.
                Error applyError;
                if (!m_engine.apply(changes, QVSyncEngine::Authority::LastWriter, m_stop, bookkeeping,
                                    &applyError, replaceAll)) {
                    Message failure;
                    failure.type = MessageType::Failure;
                    failure.text = L("The changes could not be applied");
                    // send waits until the socket has written its buffer out, so the peer can be
                    // told before fail aborts the connection. Its own failure is ignored, as the
                    // apply error is the one to report.
                    send(failure, nullptr);
                    return fail(error, ErrorVault,
                                applyError.localizedFailureReason().isEmpty()
                                    ? applyError.localizedDescription()
                                    : applyError.localizedFailureReason());
                }
                m_pulled = true;
            }
            Message applied;
            applied.type = MessageType::Applied;
            applied.csn = highest;
            return send(applied, error);
        }
        if (message->type != MessageType::Changes)
            return fail(error, ErrorFrame, L("The other device sent a step out of order"));
        // Counts encoded bytes over the whole run, since the decoded batches pile up in changes
        // until the end.
        bytes += message->changes.size();
        const std::optional<QVSyncChanges> batch = decodeSyncChanges(message->changes);
        if (!batch || bytes > kMaxIncomingBytes)
            return fail(error, ErrorFrame, L("The other device sent changes that do not read"));
        changes.append(*batch);
    }
}

bool QVWiFiSyncSession::expectApplied(qint64 highest, Error* error)
{
    const std::optional<Message> applied = receive(MessageType::Applied, error);
    if (!applied)
        return false;
    // Anything but the exact csn means the two sides disagree on what was transferred, so the
    // record of the peer is not advanced.
    if (applied->csn != highest)
        return fail(error, ErrorFrame, L("The other device confirmed other changes than were sent"));
    commitRemote();
    return true;
}

// Runs only after the peer's confirmation. max keeps localCSNSeen from moving back: if a
// replacement has already set it to 55 and 50 was sent, it stays 55.
void QVWiFiSyncSession::commitRemote()
{
    // Only now does this vault know that the peer holds everything up to what was sent.
    m_remote.localCSNSeen = std::max(m_remote.localCSNSeen, m_sentHighest);
    // Whichever direction finishes first gives a new peer its generation; the later one finds it
    // set and leaves it alone.
    if (m_remote.generation.isEmpty())
        m_remote.generation = QVSyncSeal::newGeneration(1);
    m_remote.serviceType = QVSyncConfiguration::ServiceWiFi;
    if (!m_peerName.isEmpty())
        m_remote.name = m_peerName;
    m_engine.saveRemote(m_remote);
}

} // namespace rr
