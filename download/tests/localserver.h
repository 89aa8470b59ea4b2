#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the download tests: it logs every
// request (target and Range header) and answers each from a handler, which
// may also answer badly on purpose: a stall, a cut-off body, a redirect.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

struct ServedRequest {
    QByteArray target; // path and query, as sent
    QByteArray range;  // the Range header, empty when none

    friend bool operator==(const ServedRequest &, const ServedRequest &) = default;
};

struct ServedReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Content-Length when it is not the body's size (a cut-off answer);
    // negative with closeAfterBody: no Content-Length, the end is the close.
    std::optional<qint64> declaredLength;
    bool closeAfterBody = false;
    // Sends the head and this many bytes of the body, then nothing more.
    std::optional<qint64> stallAfter;

    ServedReply(int code = 200, QByteArray bytes = {}, QList<std::pair<QByteArray, QByteArray>> fields = {})
        : status(code), body(std::move(bytes)), headers(std::move(fields))
    {
    }
    // The same answer cut off after `sent` bytes, its length still the whole one's.
    ServedReply cutAfter(qint64 sent) const
    {
        ServedReply cut = *this;
        cut.declaredLength = body.size();
        cut.body = body.left(sent);
        cut.closeAfterBody = true;
        return cut;
    }
    ServedReply stalledAfter(qint64 sent) const
    {
        ServedReply stalled = *this;
        stalled.stallAfter = sent;
        return stalled;
    }
    // No Content-Length: the body ends where the connection closes.
    ServedReply endedByClose() const
    {
        ServedReply open = *this;
        open.closeAfterBody = true;
        return open;
    }
};

// A GRIB2 message of `size` bytes (at least 20) as the checks see it: its
// length in the first section, `fill` for its sections, the end marker last.
inline QByteArray gribMessage(qint64 size, char fill = 'x')
{
    QByteArray bytes("GRIB\0\0\0\2", 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += static_cast<char>((size >> shift) & 0xff);
    return bytes + QByteArray(size - 20, fill) + "7777";
}

// The grib filter's answer for a step: U and V, their size growing with it.
inline QByteArray gfsStepAnswer(int step)
{
    return gribMessage(40 + step, 'u') + gribMessage(40 + step, char('a' + step % 26));
}

inline ServedReply pageReply(int status, const QByteArray &text)
{
    return ServedReply(status, "<html><head><title>NOMADS</title></head>\n<body>" + text + "</body></html>\n",
                       {{"Content-Type", "text/html"}});
}

// Serves `files` by target, answering a Range with 206 and the bytes asked;
// anything else is a 404 page.
inline ServedReply fromFiles(const QHash<QByteArray, QByteArray> &files, const ServedRequest &request)
{
    const auto file = files.constFind(request.target);
    if (file == files.constEnd())
        return pageReply(404, "Not Found");
    if (request.range.isEmpty())
        return ServedReply(200, *file);
    const QByteArray span = request.range.mid(request.range.indexOf('=') + 1);
    const qint64 first = span.left(span.indexOf('-')).toLongLong();
    const qint64 last = std::min<qint64>(span.mid(span.indexOf('-') + 1).toLongLong(), file->size() - 1);
    ServedReply reply(206, file->mid(first, last - first + 1));
    reply.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                               + QByteArray::number(file->size())});
    return reply;
}

class LocalServer {
public:
    using Handler = std::function<ServedReply(const ServedRequest &)>;

    explicit LocalServer(Handler handler) : handler_(std::move(handler))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    pending_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    const QList<ServedRequest> &requests() const { return requests_; }
    QList<QByteArray> targets() const
    {
        QList<QByteArray> all;
        for (const ServedRequest &request : requests_)
            all.append(request.target);
        return all;
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = pending_[socket];
        pending += socket->readAll();
        for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
            const QList<QByteArray> lines = pending.left(end).split('\n');
            pending.remove(0, end + 4);
            ServedRequest request;
            request.target = lines.value(0).split(' ').value(1);
            for (const QByteArray &line : lines.mid(1))
                if (line.toLower().startsWith("range:"))
                    request.range = line.mid(6).trimmed();
            requests_.append(request);
            answer(socket, handler_(request));
        }
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 302: return "Found";
        case 404: return "Not Found";
        default: return "Status";
        }
    }

    static void answer(QTcpSocket *socket, const ServedReply &reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        const qint64 length = reply.declaredLength.value_or(reply.body.size());
        if (!reply.closeAfterBody || reply.declaredLength)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (reply.closeAfterBody || length != reply.body.size())
            head += "Connection: close\r\n";
        socket->write(head + "\r\n");
        socket->write(reply.stallAfter ? reply.body.left(*reply.stallAfter) : reply.body);
        if (reply.stallAfter)
            return;
        if (reply.closeAfterBody || length != reply.body.size())
            socket->disconnectFromHost();
    }

    Handler handler_;
    QList<ServedRequest> requests_;
    QHash<QTcpSocket *, QByteArray> pending_;
    // Last, so that it goes first: its sockets still find pending_ as they close.
    QTcpServer server_;
};
