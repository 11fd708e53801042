/*
 * Draws a text caption on a QChart at its top or bottom edge, as a text item in the chart's scene.
 * The item is repositioned whenever the text, font, alignment or chart geometry changes.
 */
#include "TChartCaption.h"

#include <QChart>
#include <QGraphicsTextItem>
#include <QTextDocument>
#include <QTextOption>

// Both the caption object and its text item are children of the chart, so they go with it.
TChartCaption::TChartCaption(QChart *Chart, Edge Where)
    : QObject(Chart), m_chart(Chart), m_item(new QGraphicsTextItem(Chart)), m_edge(Where)
{
    m_item->setZValue(100); // above the plot and the legend
    m_item->setDefaultTextColor(Qt::black);
    connect(Chart, &QChart::geometryChanged, this, &TChartCaption::Layout);
}

void TChartCaption::SetText(const QString &Text)
{
    m_text = Text;
    m_item->setPlainText(Text);
    Layout();
}

void TChartCaption::SetFont(const QFont &Font)
{
    m_item->setFont(Font);
    Layout();
}

QFont TChartCaption::Font() const
{
    return m_item->font();
}

void TChartCaption::SetAlignment(Qt::Alignment Alignment)
{
    // Only the horizontal bits are kept; the vertical place comes from the edge.
    m_alignment = Alignment & Qt::AlignHorizontal_Mask;
    Layout();
}

qreal TChartCaption::Height() const
{
    // An empty caption takes no room; otherwise it takes its height plus one gap.
    return m_text.isEmpty() ? 0 : m_item->boundingRect().height() + Gap;
}

void TChartCaption::Layout()
{
    m_item->setVisible(!m_text.isEmpty());
    // Lines of a caption are aligned among themselves as the caption is on the chart.
    m_item->setTextWidth(-1);
    const qreal natural = m_item->document()->idealWidth();
    QTextOption option = m_item->document()->defaultTextOption();
    option.setAlignment(m_alignment);
    m_item->document()->setDefaultTextOption(option);
    m_item->setTextWidth(natural);

    const QSizeF chart = m_chart->size();
    const QRectF box = m_item->boundingRect();
    // The caption is centred by default, and left or right alignment keeps one gap from that side.
    // Vertically, it sits one gap inside its edge.
    qreal x = (chart.width() - box.width()) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = Gap;
    else if (m_alignment & Qt::AlignRight)
        x = chart.width() - box.width() - Gap;
    const qreal y = m_edge == Top ? Gap : chart.height() - box.height() - Gap;
    m_item->setPos(x, y);
}
