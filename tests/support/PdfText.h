/*
 * Runs pdftotext with -bbox on a PDF and parses its output with one regular expression that
 * matches page and word tags in document order. Each word is tagged with the count of pages seen
 * so far, so it belongs to the page tag before it. Failures are returned in the error field rather
 * than thrown.
 */
#pragma once

// The words of a PDF with their boxes, as `pdftotext -bbox` (poppler-utils)
// reads them back: what a printed page really shows, in points from the
// page's top-left corner.

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace qvtest {

struct PdfWord
{
    int page = 0;   // from 1
    QRectF box;     // points
    QString text;
};

struct PdfPage
{
    qreal width = 0, height = 0;   // points
};

struct PdfText
{
    QList<PdfPage> pages;
    QList<PdfWord> words;
    QString error;   // empty when the file was read

    // The words that are exactly text.
    QList<PdfWord> find(const QString &text) const
    {
        QList<PdfWord> out;
        for (const PdfWord &w : words)
            if (w.text == text)
                out << w;
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const PdfWord &w : words)
            out << w.text;
        return out;
    }
};

inline QString unescapeXml(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // &amp; is replaced last so that an escaped entity such as &amp;lt; ends as the text &lt; and
    // not as <.
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

inline PdfText readPdfText(const QString &file)
{
    PdfText out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          file, QStringLiteral("-")});
    // A 60-second wait; a timeout, crash or non-zero exit puts the error text and stderr into
    // error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out.error = QStringLiteral("pdftotext failed on %1: %2 %3")
                        .arg(file, p.errorString(), QString::fromUtf8(p.readAllStandardError()));
        return out;
    }
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // The attributes must appear in exactly this order; word coordinates may carry a minus sign.
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" "
                       "xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is filled only by the page alternative.
        if (!m.captured(1).isEmpty()) {
            out.pages << PdfPage{m.captured(1).toDouble(), m.captured(2).toDouble()};
            continue;
        }
        const qreal x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        const qreal x2 = m.captured(5).toDouble(), y2 = m.captured(6).toDouble();
        // Page numbers count from 1; a word before any page tag would get 0.
        out.words << PdfWord{int(out.pages.size()), QRectF(QPointF(x1, y1), QPointF(x2, y2)),
                             unescapeXml(m.captured(7))};
    }
    // Output without a page tag counts as an error even when pdftotext exited normally.
    if (out.pages.isEmpty())
        out.error = QStringLiteral("no page in %1").arg(file);
    return out;
}

} // namespace qvtest
