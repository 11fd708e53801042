#include "TPersonPageControls.h"

#include "CommonHelpers.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TBaseDataCenter.h"
#include "TFieldControlFactory.h"
#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TFormDic.h"
#include "TFormulaEvaluator.h"
#include "TFrameBase.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Built once, on the first call, and compared with the lower-cased DispType in SetPageValues.
const QString &datetimeType()
{
    static const QString t = QStringLiteral("datetime");
    return t;
}

// Either test alone makes a picture field; KindOf and SetPageValues both rely on this.
bool isPictureField(const TQvPersonField &F)
{
    return F.type == QLatin1String("4") || F.OtherType == QLatin1String("1");
}

QLabel *makeLabel(QWidget *Parent, const QString &Text, int X, int Y, const QColor &Color = QColor())
{
    // The label is tagged 0, not a field ID, and is sized to its text before it is moved to (X,
    // Y); an invalid Color keeps the palette's own text colour.
    auto *label = new QLabel(Text, Parent);
    label->setFont(TFieldControlFactory::GeneratedFont());
    if (Color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Color);
        label->setPalette(p);
    }
    TFieldControl::SetTagOf(label, 0);
    label->adjustSize();
    label->move(X, Y);
    return label;
}

int right(const QWidget *W)
{
    // The right and bottom edges in the parent's coordinates, from which the next control is
    // placed.
    return W->x() + W->width();
}

int bottom(const QWidget *W)
{
    return W->y() + W->height();
}

// The place the photo block of a basic page takes, kept on the content so
// that the memos can stay clear of it.
const char *const PhotoBlockProperty = "qvPhotoBlock";

// The room a memo keeps to the photo block beside it.
constexpr int PhotoBlockGap = 10;

// The program folder's file, e.g. "image/pback0.bmp".
QString programFile(const QString &Relative)
{
    // SysPath is joined to Relative without a separator, so it must already end with one; only the
    // application folder fallback gets a '/' added.
    const QString folder =
        SysVar.SysPath.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : SysVar.SysPath;
    return folder + Relative;
}

// A stretched background picture; a missing file shows none.
void makeBackground(QWidget *Parent, const QString &File, const QRect &Geometry)
{
    // Tagged BackgroundTag rather than a field ID. The label is made and placed even when the file
    // is missing, so the block keeps its size.
    auto *image = new QLabel(Parent);
    TFieldControl::SetTagOf(image, TPersonPageControls::BackgroundTag);
    image->setScaledContents(true);
    const QString path = programFile(File);
    if (QFileInfo::exists(path))
        image->setPixmap(QPixmap(path));
    image->setGeometry(Geometry);
}

void makeBevel(QWidget *Parent, const QRect &Geometry)
{
    // A sunken box frame at the image's place, tagged 0 like the labels.
    auto *bevel = new QFrame(Parent);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    TFieldControl::SetTagOf(bevel, 0);
    bevel->setGeometry(Geometry);
}

// A date-time text of the loaded data; a null date-time when it is empty,
// no date, or the zero date-time (1899-12-30 00:00).
QDateTime storedDateTime(const QString &Value)
{
    // The full date-time form is tried first; a text with only the day part becomes that day at
    // 00:00.
    QDateTime d = QDateTime::fromString(Value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!d.isValid()) {
        const QDate day = QDate::fromString(Value, QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            d = QDateTime(day, QTime(0, 0));
    }
    // The zero date-time stands for no value, so a stored zero shows as empty.
    if (d.isValid() && d == QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
        return QDateTime();
    return d;
}

QString column(const TQvPersonTable &Table, int RowIndex, const QString &Name, bool *Found = nullptr)
{
    // The column is matched case-insensitively and the first match wins. A row shorter than
    // Columns gives an empty value with Found still true. RowIndex must be a valid row, which the
    // callers check.
    for (qsizetype c = 0; c < Table.Columns.size(); ++c)
        if (Table.Columns.at(c).compare(Name, Qt::CaseInsensitive) == 0) {
            if (Found)
                *Found = true;
            const TArray &row = Table.Rows.at(RowIndex);
            return c < row.size() ? row.at(c) : QString();
        }
    if (Found)
        *Found = false;
    return QString();
}

// The first table entry of TableID that holds columns and rows.
const TQvPersonTable *tableWithRows(const TQvPersonPage &Page, const QString &TableID)
{
    // Entries of the same table ID that lack columns or rows are skipped, not returned.
    for (const TQvPersonTable *t : Page.Tables)
        if (t->tableID == TableID && !t->Columns.isEmpty() && !t->Rows.isEmpty())
            return t;
    return nullptr;
}

} // namespace

TPersonPageControls::TPersonPageControls(QObject *parent) : QObject(parent)
{
    // Both hooks are members that can be replaced. The dictionary default reads DataCenter through
    // this when the choice is made, not when it is built.
    ChoosePictureFile = [](QWidget *Parent, const QString &Filter) {
        return QFileDialog::getOpenFileName(Parent, QString(), QString(), Filter);
    };
    ChooseItem = [this](const QString &DicID, QWidget *Edit) { return ChooseDicItem(DicID, Edit, DataCenter); };
}

TPersionInfoManager *TPersonPageControls::manager() const
{
    // A Manager set on this object wins over the global one; dataCenter follows the same rule.
    return Manager ? Manager : SysVar.PersionInfoManager;
}

TBaseDataCenter *TPersonPageControls::dataCenter() const
{
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

const TQvPersonPage *TPersonPageControls::page(int PageIndex) const
{
    const TPersionInfoManager *m = manager();
    // Gives null when there is no manager or PageIndex is outside its pages.
    if (!m || PageIndex < 0 || PageIndex >= m->Pages.size())
        return nullptr;
    return m->Pages.at(PageIndex);
}

const TQvPersonField *TPersonPageControls::fieldByTag(const TQvPersonPage &Page, int Tag) const
{
    // The tag is compared as decimal text, so a field ID written with leading zeros, such as
    // "007", never matches tag 7.
    const QString id = QString::number(Tag);
    for (const TQvPersonField *f : Page.Fields)
        if (f->ID == id)
            return f;
    return nullptr;
}

TPersonPageControls::FieldKind TPersonPageControls::KindOf(const TQvPersonField &Field, const TQvPersonPage &Page)
{
    // A picture field on a page of type "1" and level "2" is the photo; a mediumtext display type,
    // in any case, is a memo.
    if (isPictureField(Field))
        return Page.type == QLatin1String("1") && Page.pageLevel == QLatin1String("2") ? FieldKind::Photo
                                                                                        : FieldKind::Picture;
    if (Field.DispType.toLower() == QLatin1String("mediumtext"))
        return FieldKind::Text;
    return FieldKind::Normal;
}

void TPersonPageControls::bindEnter(QWidget *Widget)
{
    // Without a KeyFrame, editors get no Enter binding.
    if (KeyFrame)
        KeyFrame->BindEditKeyPress(Widget);
}

// ---- layout ---------------------------------------------------------------------------------

QString TPersonPageControls::LayoutPage(QScrollArea *Container, int PageIndex, bool Editable, bool FillDefaults,
                                        const QString &QueryFlag)
{
    const TQvPersonPage *p = page(PageIndex);
    if (!Container || !p)
        return QString();
    // An existing content widget is reused as it is; a new one is made only when the box has none.
    QWidget *content = Container->widget();
    if (!content) {
        content = new QWidget;
        Container->setWidget(content);
    }
    content->setFont(TFieldControlFactory::GeneratedFont());
    // The photo rect is reset so that a page without a photo leaves no stale limit for fitContent.
    content->setProperty(PhotoBlockProperty, QVariant());

    // top and left are where the next field goes, col counts the fields in the current row,
    // lastRight is the right edge of the last normal editor, and prev is the kind of the last
    // field placed.
    int top = 10;
    int left = 10;
    int col = 0;
    int lastRight = 0;
    FieldKind prev = FieldKind::None;
    // Moves top below the row just finished by that row kind's height: 30 for normal fields, 300
    // for memos, 320 for pictures.
    auto advance = [&] {
        switch (prev) {
        case FieldKind::Normal: top += 30; break;
        case FieldKind::Text: top += 300; break;
        case FieldKind::Picture: top += 320; break;
        default: break;
        }
    };

    for (const TQvPersonField *f : p->Fields) {
        const FieldKind kind = KindOf(*f, *p);
        // The photo goes to its fixed place and changes neither prev nor col, so the flow goes on
        // as if it were absent. It is built even when its saveflag is "0".
        if (kind == FieldKind::Photo) {
            buildPhotoBlock(content, *f, Editable);
            continue;
        }
        // In edit mode fields with saveflag "0" are left out; in view mode they are shown.
        if (Editable && f->saveflag == QLatin1String("0"))
            continue;

        if (kind == FieldKind::Text) {
            // A memo always starts a line of its own at left 10.
            left = 10;
            if (prev == FieldKind::None)
                top = 10;
            else
                advance();
        } else {
            // A change of kind or a fourth field starts a new row. For three normal fields the
            // lefts are 10, 240 and 470 (col * 230 + 10), and a fourth goes back to 10, 30 pixels
            // lower. Pictures step 315 pixels instead.
            if (prev == FieldKind::None) {
                left = 10;
                top = 10;
            } else if (kind != prev || col >= 3) {
                col = 0;
                left = 10;
                advance();
            } else if (kind == FieldKind::Picture) {
                left = col * 315 + 10;
            } else {
                left = col * 230 + 10;
                // An editor that reaches within 5 pixels of this slot, such as a widened ID
                // number, pushes the field to 30 pixels past its right edge.
                if (col > 0 && lastRight > 0 && lastRight + 5 > left)
                    left = lastRight + 30;
            }
            ++col;
        }

        // The picture block lays out its own caption, image and buttons; only prev and col carry
        // on.
        if (kind == FieldKind::Picture) {
            buildPictureBlock(content, left, top, *f, Editable);
            prev = kind;
            continue;
        }

        const int tag = f->ID.toInt();
        QLabel *caption = makeLabel(content, f->textName, left, top);
        // Only the caption follows FVisible here; of the editors below, only a dictionary editor
        // is hidden with it.
        caption->setVisible(f->FVisible == QLatin1String("1"));
        if (kind == FieldKind::Text)
            makeLabel(content, QStringLiteral("(请按Ctrl + Enter进行换行)"), right(caption) + 5, top, Qt::red);
        // The editor starts 10 pixels past the caption, but at least 75 pixels past the slot's
        // left. A caption from 10 to 60 gives 85; one from 10 to 100 gives 110.
        left = right(caption) > left + 75 ? right(caption) + 10 : left + 75;

        TFieldControl *control = nullptr;
        QWidget *w = nullptr;
        if (kind == FieldKind::Normal) {
            // The factory picks the editor kind from the field and from whether the page is
            // editable.
            const auto which = TFieldControlFactory::PersonEditControl(*f, Editable);
            control = TFieldControlFactory::Create(which, tag, content, f->dicID);
            w = control->Widget();
            int width = TFieldControlFactory::EditWidth;
            // An ID number shows whole, also in a font wider than the one
            // the 120 pixels were made for.
            if (f->checkType == QLatin1String(TFieldControlFactory::IdNumberRule))
                if (auto *edit = qobject_cast<QLineEdit *>(w))
                    width = std::max(width, TFieldControlFactory::WidthForIdNumber(
                                                edit, TFieldControlFactory::IdNumberLength));
            // The editor sits 5 pixels above the caption's top, at the factory's fixed height.
            w->setGeometry(left, top - 5, width, TFieldControlFactory::EditHeight);
            lastRight = right(w);
            if (auto *date = qobject_cast<TFieldDateEdit *>(w)) {
                // A date editor binds Enter on its inner edit, not on itself.
                bindEnter(date->Edit);
            } else if (auto *dic = qobject_cast<TFieldDicEdit *>(w)) {
                dic->setVisible(f->FVisible == QLatin1String("1"));
                connect(dic, &TFieldDicEdit::ButtonClicked, this, &TPersonPageControls::DicButtonClick);
                bindEnter(dic);
            } else if (auto *edit = qobject_cast<TFieldLineEdit *>(w)) {
                // Only plain line edits are made read-only here and feed FieldEditChange, which
                // drives the computed fields.
                edit->setReadOnly(!Editable);
                connect(edit, &QLineEdit::textChanged, this, [this, edit] { FieldEditChange(edit); });
                bindEnter(edit);
            }
        } else {
            control = TFieldControlFactory::Create(TFieldControlFactory::Memo, tag, content);
            w = control->Widget();
            // A memo spans the page below its caption; fitContent corrects its width later.
            w->setGeometry(8, bottom(caption) + 8, Container->width() - 36, 260);
            control->SetReadOnly(!Editable);
            bindEnter(w);
        }

        if (Editable && f->saveRequired == QLatin1String("1"))
            makeLabel(content, QStringLiteral("*"), right(w) + 6, w->y() + 5, Qt::red);

        if (FillDefaults) {
            const QString &d = f->defaultValue;
            if (auto *date = qobject_cast<TFieldDateEdit *>(w)) {
                bool whole = false;
                // A date default is a whole count of days from 1899-12-30: 0 gives that day and 1
                // the day after. An empty or non-integer default leaves the date unset.
                const qlonglong days = d.toLongLong(&whole);
                if (!d.isEmpty() && whole)
                    date->setDate(QDate(1899, 12, 30).addDays(days));
            } else if (qobject_cast<TFieldDicEdit *>(w)) {
                TBaseDataCenter *dc = dataCenter();
                // A dictionary default sets its code and item text; with no data centre the text
                // stays empty.
                control->SetDicValue(d, d.isEmpty() || !dc ? QString() : dc->GetDicItemText(f->dicID, d));
            } else {
                TBaseDataCenter *dc = dataCenter();
                if (d.isEmpty())
                    control->SetValueText(QString());
                else if (!f->dicID.isEmpty())
                    control->SetValueText(dc ? dc->GetDicItemText(f->dicID, d) : QString());
                else
                    control->SetValueText(d);
            }
        }
        prev = kind;
    }

    // A control made on a page already shown shows too, unless it was
    // hidden on purpose.
    for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    fitContent(Container);
    // A box laid out before it has its size (the person editor's tabs) is
    // fitted again when it gets it.
    Container->viewport()->installEventFilter(this);

    // A non-empty QueryFlag only asks for the first table's ID; its text is not otherwise used.
    if (QueryFlag.isEmpty() || p->Tables.isEmpty())
        return QString();
    return p->Tables.first()->tableID;
}

void TPersonPageControls::fitContent(QScrollArea *Container)
{
    QWidget *content = Container ? Container->widget() : nullptr;
    if (!content)
        return;
    // Without a photo the property is an empty QVariant, which gives a null rect and so no limit.
    const QRect photo = content->property(PhotoBlockProperty).toRect();
    for (TFieldControl *control : FieldControls(Container)) {
        auto *memo = qobject_cast<TFieldMemo *>(control->Widget());
        if (!memo)
            continue;
        // The 36 pixels match the width LayoutPage gave the memo. Beside the photo at x 689, a
        // memo at x 8 gets 689 - 10 - 8 = 671.
        int width = Container->width() - 36;
        // The memo spans the page, but a memo beside the photo block ends
        // before it instead of running underneath it.
        if (!photo.isNull() && memo->y() <= photo.bottom() && bottom(memo) > photo.y())
            width = std::min(width, photo.x() - PhotoBlockGap - memo->x());
        memo->resize(std::max(width, 0), memo->height());
    }
    // The content grows to hold every control.
    int w = Container->viewport()->width();
    int h = Container->viewport()->height();
    for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w = std::max(w, right(child) + 10);
        h = std::max(h, bottom(child) + 10);
    }
    content->resize(w, h);
}

bool TPersonPageControls::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only a viewport whose parent box shows it is refitted. The event always goes on to the base
    // filter and is never consumed.
    if (Event->type() == QEvent::Resize)
        if (auto *box = qobject_cast<QScrollArea *>(Watched->parent()); box && box->viewport() == Watched)
            fitContent(box);
    return QObject::eventFilter(Watched, Event);
}

QAbstractButton *TPersonPageControls::blockButton(QWidget *Content, const QString &Caption, int X, int Y,
                                                  const QString &FieldID)
{
    // A small 45 by 21 push button that takes no keyboard focus, so tabbing and Enter pass it by.
    auto *b = new QPushButton(Caption, Content);
    b->setFont(TFieldControlFactory::GeneratedFont());
    b->setGeometry(X, Y, 45, 21);
    // The field's item ID: the block's image is found by it.
    b->setProperty("Hint", FieldID);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: #FFC73C; }"));
    return b;
}

void TPersonPageControls::buildPhotoBlock(QWidget *Content, const TQvPersonField &Field, bool Editable)
{
    // The block sits at x 690, the page's top right, with its background one pixel outside the
    // image.
    makeBevel(Content, QRect(690, 10, SmallPictureWidth, SmallPictureHeight));
    const QRect back(689, 9, 99, 160);
    makeBackground(Content, QStringLiteral("image/pback0.bmp"), back);
    QLabel *label = makeLabel(Content, QStringLiteral("    照片"), 702, 0, Qt::blue);
    // The caption sits 16 pixels above the background's bottom edge, at 9 + 160 - 16 = 153.
    label->move(702, back.y() + back.height() - 16);
    TFieldControl *image = TFieldControlFactory::Create(TFieldControlFactory::Image, Field.ID.toInt(), Content);
    image->Widget()->setGeometry(690, 10, SmallPictureWidth, SmallPictureHeight);
    // The rect first covers the background only. In edit mode it is widened below to the buttons,
    // so memos stay clear of them too.
    Content->setProperty(PhotoBlockProperty, back);
    if (!Editable)
        return;
    QAbstractButton *load = blockButton(Content, QStringLiteral("加载"), 691, SmallPictureHeight + 32, Field.ID);
    connect(load, &QAbstractButton::clicked, this, [this, load] { LoadPhoto(load); });
    QAbstractButton *clear = blockButton(Content, QStringLiteral("清空"), right(load) + 5, load->y(), Field.ID);
    connect(clear, &QAbstractButton::clicked, this, [this, clear] { ClearPicture(clear); });
    Content->setProperty(PhotoBlockProperty, back.united(load->geometry()).united(clear->geometry()));
}

void TPersonPageControls::buildPictureBlock(QWidget *Content, int X, int Y, const TQvPersonField &Field,
                                            bool Editable)
{
    QLabel *caption = makeLabel(Content, Field.textName, X, Y);
    // The image starts 8 pixels below the caption, inside a 300 by 260 background one pixel
    // outside it.
    const int h = caption->height();
    makeBevel(Content, QRect(X, Y + h + 8, LargePictureWidth, LargePictureHeight));
    const QRect back(X - 1, Y + h + 7, 300, 260);
    makeBackground(Content, QStringLiteral("image/pback1.jpg"), back);
    QLabel *label = makeLabel(Content, QStringLiteral("                   图片"), X + 12, 0, Qt::blue);
    label->move(X + 12, back.y() + back.height() - 16);
    TFieldControl *image = TFieldControlFactory::Create(TFieldControlFactory::Image, Field.ID.toInt(), Content);
    image->Widget()->setGeometry(X, Y + h + 8, LargePictureWidth, LargePictureHeight);
    if (!Editable)
        return;
    QAbstractButton *load =
        blockButton(Content, QStringLiteral("加载"), X + 2, Y + h + 8 + LargePictureHeight + 22, Field.ID);
    connect(load, &QAbstractButton::clicked, this, [this, load] { LoadPicture(load); });
    QAbstractButton *clear = blockButton(Content, QStringLiteral("清空"), right(load) + 5, load->y(), Field.ID);
    connect(clear, &QAbstractButton::clicked, this, [this, clear] { ClearPicture(clear); });
}

// ---- pictures -------------------------------------------------------------------------------

namespace {

TFieldImage *blockImage(QAbstractButton *Button)
{
    if (!Button || !Button->parentWidget())
        return nullptr;
    // Only the button's siblings are searched. The first one with the tag decides, and gives null
    // when it is not a TFieldImage.
    const int tag = Button->property("Hint").toInt();
    for (QObject *o : Button->parentWidget()->children())
        if (TFieldControl::TagOf(o) == tag)
            return qobject_cast<TFieldImage *>(o);
    return nullptr;
}

} // namespace

void TPersonPageControls::loadPictureFile(QAbstractButton *Button, bool Small)
{
    // A cancelled dialog, an empty name or a missing image does nothing.
    if (!Button || !ChoosePictureFile)
        return;
    const QString file =
        ChoosePictureFile(Button->window(), QStringLiteral("*.jpg;*.jpeg;*.bmp (*.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    TFieldImage *image = blockImage(Button);
    if (!image)
        return;
    // Small picks photo or picture fitting. The fitted result passes through the PhotoImage
    // member, and a failed load leaves the shown image as it was.
    if (LoadFittedPicture(file, PhotoImage, Small))
        image->SetLoaded(PhotoImage);
}

void TPersonPageControls::LoadPhoto(QAbstractButton *Button)
{
    loadPictureFile(Button, true);
}

void TPersonPageControls::LoadPicture(QAbstractButton *Button)
{
    loadPictureFile(Button, false);
}

void TPersonPageControls::ClearPicture(QAbstractButton *Button)
{
    if (TFieldImage *image = blockImage(Button))
        image->ClearPicture();
}

// ---- values ---------------------------------------------------------------------------------

void TPersonPageControls::SetPageValues(QScrollArea *Container, int PageIndex, int RowIndex, bool Editable)
{
    const TQvPersonPage *p = page(PageIndex);
    if (!Container || !p)
        return;
    // Every control whose field names a table and a field gets a value. A RowIndex outside the
    // first table that has rows gives empty values, so such controls are cleared.
    for (TFieldControl *control : FieldControls(Container)) {
        const TQvPersonField *f = fieldByTag(*p, control->Tag());
        if (!f || f->tableID.isEmpty() || f->fieldID.isEmpty())
            continue;
        QString value;
        QString text;
        if (const TQvPersonTable *t = tableWithRows(*p, f->tableID); t && RowIndex >= 0 && RowIndex < t->Rows.size()) {
            value = column(*t, RowIndex, f->fieldID);
            if (!f->dicID.isEmpty())
                text = column(*t, RowIndex, f->fieldID + QStringLiteral("_DIC"));
        }
        QWidget *w = control->Widget();

        if (auto *image = qobject_cast<TFieldImage *>(w)) {
            // Every picture field shows its stored picture, so that a save
            // of the record keeps it.
            if (!isPictureField(*f))
                continue;
            QByteArray bytes;
            // The hex text is decoded into bytes in memory. Only a result of 1 counts as success;
            // anything else clears the image and reports the error.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QString error;
            if (HexToStream(value, buffer, &error) != 1) {
                image->ClearValue();
                ShowMsg(QStringLiteral("图片读取错误:") + f->textName + QStringLiteral(" ") + error, 1);
            } else if (!image->ShowStored(bytes, &error)) {
                ShowMsg(QStringLiteral("图片读取错误:") + f->textName + QStringLiteral(" ") + error, 1);
            }
            continue;
        }
        // Other blob fields are not shown.
        if (f->DispType == QLatin1String("blob"))
            continue;

        const bool isDate = f->DispType.toLower() == datetimeType();
        if (!Editable) {
            // A read-only dictionary field shows its text, not its code. A date shows the stored
            // text as it is, but only when it parses and is not the zero date-time.
            if (!isDate)
                control->SetValueText(f->dicID.isEmpty() ? value : text);
            else
                control->SetValueText(!value.isEmpty() && storedDateTime(value).isValid() ? value : QString());
            control->SetReadOnly(true);
            continue;
        }
        if (isDate) {
            // An editable date keeps only its day; the time part is dropped.
            const QDateTime d = value.isEmpty() ? QDateTime() : storedDateTime(value);
            if (auto *date = qobject_cast<TFieldDateEdit *>(w))
                date->setDate(d.isValid() ? d.date() : QDate());
            else
                control->SetValueText(d.isValid() ? d.date().toString(TNullableDateEdit::DateFormat()) : QString());
        } else if (!f->dicID.isEmpty()) {
            control->SetDicValue(value, text);
        } else if (f->DispType.toLower() != QLatin1String("mediumtext")) {
            // Only decimal values are shortened; other texts are shown unchanged.
            control->SetValueText(f->DispType.toLower() == QLatin1String("decimal") ? ShortestDecimalText(value)
                                                                                    : value);
        } else {
            control->SetValueText(value);
        }
    }
}

void TPersonPageControls::ClearPageControls()
{
    // Handlers are off while clearing so that cleared edits run no formulas. They are always
    // turned on at the end, whatever they were before.
    SetChangeHandlers(false);
    for (QScrollArea *box : std::as_const(TabBoxes)) {
        if (!box || !box->widget())
            continue;
        // Grids with a TreeListModel lose all their rows.
        for (QAbstractItemView *grid : box->widget()->findChildren<QAbstractItemView *>())
            if (auto *model = qobject_cast<TreeListModel *>(grid->model()))
                model->clear();
        // Every kind is emptied, memos and dictionary codes too: nothing of
        // the person shown before stays on screen.
        for (TFieldControl *control : FieldControls(box))
            control->ClearValue();
    }
    SetChangeHandlers(true);
}

void TPersonPageControls::DicButtonClick(TFieldDicEdit *Edit)
{
    if (!Edit || !ChooseItem)
        return;
    ChooseItem(Edit->DicID().trimmed(), Edit);
    // Dependents are judged from the controls, so RowIndex 0 is not used. A dictionary editor
    // outside a scroll box gives a null container, and nothing is applied.
    ApplyDependFields(ContainerOf(Edit), ActivePageIndex, 0, true);
}

// ---- computed fields ------------------------------------------------------------------------

bool TPersonPageControls::handlersOff(const QScrollArea *Container) const
{
    // Turning the handlers off only silences the tab boxes; edits in any other container still run
    // formulas.
    return !m_handlersOn && TabBoxes.contains(const_cast<QScrollArea *>(Container));
}

void TPersonPageControls::FieldEditChange(QLineEdit *Edit)
{
    QScrollArea *container = ContainerOf(Edit);
    if (!container || handlersOff(container))
        return;
    const TQvPersonPage *p = page(ActivePageIndex);
    if (!p)
        return;
    const TQvPersonField *f = fieldByTag(*p, TFieldControl::TagOf(Edit));
    if (!f)
        return;
    const TQvPersonField *c = FindCalculatedField(ActivePageIndex, f->fieldID);
    if (!c)
        return;
    // Depth 0 means a fresh edit, so the fields written by the last chain are forgotten.
    if (m_chainDepth == 0)
        m_chainWritten.clear();
    ++m_chainDepth;
    // In a tab box SetFieldText turns the handlers off while it writes, so the written field's own
    // formula does not run. Elsewhere the write's textChanged comes back here with depth above 0.
    const QString r = EvaluateFormula(c->Calculate, container);
    // An empty result leaves the target unchanged.
    if (!r.isEmpty())
        SetFieldText(c->fieldID, r, container, ActivePageIndex);
    --m_chainDepth;
}

QString TPersonPageControls::EvaluateFormula(const QString &Formula, QScrollArea *Container)
{
    return TFormulaEvaluator::Evaluate(Formula, [this, Container](const QString &FieldID) {
        // Operands are the trimmed texts of the active page's line edits in Container.
        return GetFieldText(FieldID, ActivePageIndex, Container);
    });
}

const TQvPersonField *TPersonPageControls::FindCalculatedField(int PageIndex, const QString &FieldID) const
{
    const TQvPersonPage *p = page(PageIndex);
    if (!p)
        return nullptr;
    // A plain substring test, so the first field of the page whose formula holds "[FieldID]" is
    // the one computed.
    const QString operand = u'[' + FieldID + u']';
    for (const TQvPersonField *f : p->Fields)
        if (f->Calculate.contains(operand))
            return f;
    return nullptr;
}

QString TPersonPageControls::GetFieldText(const QString &FieldID, int PageIndex, QScrollArea *Container) const
{
    const TQvPersonPage *p = page(PageIndex);
    const TQvPersonField *f = p ? p->FindField(FieldID) : nullptr;
    if (!f || !Container || !Container->widget())
        return QString();
    const int tag = f->ID.toInt();
    // Only a line edit gives text; the first child with the tag that is a line edit answers.
    for (QObject *o : Container->widget()->children())
        if (TFieldControl::TagOf(o) == tag)
            if (auto *edit = qobject_cast<QLineEdit *>(o))
                return edit->text().trimmed();
    return QString();
}

void TPersonPageControls::SetFieldText(const QString &FieldID, const QString &Value, QScrollArea *Container,
                                       int PageIndex)
{
    const TQvPersonPage *p = page(PageIndex);
    const TQvPersonField *f = p ? p->FindField(FieldID) : nullptr;
    if (!f || !Container || !Container->widget())
        return;
    const int tag = f->ID.toInt();
    // A field written once in a chain of computed fields is not written
    // again: a formula that comes back to it would otherwise never end.
    if (m_chainDepth > 0 && m_chainWritten.contains(tag))
        return;
    for (QObject *o : Container->widget()->children()) {
        // Grids with the same tag are skipped. The first other child with the tag ends the search,
        // even when it is not a line edit.
        if (TFieldControl::TagOf(o) != tag || qobject_cast<QAbstractItemView *>(o))
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(o)) {
            if (m_chainDepth > 0)
                m_chainWritten.insert(tag);
            const bool tabs = TabBoxes.contains(Container);
            // The handlers' earlier state is restored after the write, not simply turned on.
            const bool was = m_handlersOn;
            if (tabs)
                SetChangeHandlers(false);
            edit->setText(Value);
            if (tabs)
                SetChangeHandlers(was);
        }
        return;
    }
}

void TPersonPageControls::SetChangeHandlers(bool On)
{
    // Only a flag, read by handlersOff.
    m_handlersOn = On;
}

// ---- dependent fields -----------------------------------------------------------------------

void TPersonPageControls::ApplyDependFields(QScrollArea *Container, int PageIndex, int RowIndex, bool FromControls)
{
    const TQvPersonPage *p = page(PageIndex);
    if (!Container || !p)
        return;
    for (TFieldControl *control : FieldControls(Container)) {
        const TQvPersonField *f = fieldByTag(*p, control->Tag());
        if (!f || f->DependField.isEmpty() || f->DependValue.isEmpty())
            continue;
        // The depend value is a delimited list. The control is enabled only when one item equals,
        // in any case, the depend field's value: its dictionary code when read from the controls,
        // or its raw column when read from the row. Fields without DependField or DependValue keep
        // their state.
        const QStringList list = DelimitedText(f->DependValue);
        const QString v = FromControls ? GetControlFieldValue(f->DependField, Container, PageIndex)
                                       : GetRowFieldValue(f->DependField, PageIndex, RowIndex);
        bool enabled = false;
        for (const QString &item : list)
            if (item.compare(v, Qt::CaseInsensitive) == 0) {
                enabled = true;
                break;
            }
        control->Widget()->setEnabled(enabled);
    }
}

QString TPersonPageControls::GetControlFieldValue(const QString &FieldID, QScrollArea *Container,
                                                  int PageIndex) const
{
    const TQvPersonPage *p = page(PageIndex);
    const TQvPersonField *f = p ? p->FindField(FieldID) : nullptr;
    if (!f)
        return QString();
    TFieldControl *control = TFieldControl::Of(ControlByTag(Container, f->ID.toInt()));
    // Image controls give no value, and dictionary fields give their code, not their text.
    if (!control || control->EditorKind() == TFieldEditor::Image)
        return QString();
    return f->dicID.isEmpty() ? control->ValueText() : control->DicCode();
}

QString TPersonPageControls::GetRowFieldValue(const QString &FieldID, int PageIndex, int RowIndex) const
{
    const TQvPersonPage *p = page(PageIndex);
    const TQvPersonField *f = p ? p->FindField(FieldID) : nullptr;
    if (!f)
        return QString();
    // The value comes from the first table of the field that has rows; an invalid RowIndex gives
    // an empty value.
    const TQvPersonTable *t = tableWithRows(*p, f->tableID);
    if (!t || RowIndex < 0 || RowIndex >= t->Rows.size())
        return QString();
    return column(*t, RowIndex, FieldID);
}

// ---- helpers --------------------------------------------------------------------------------

QList<TFieldControl *> TPersonPageControls::FieldControls(const QScrollArea *Container)
{
    QList<TFieldControl *> out;
    if (!Container || !Container->widget())
        return out;
    // Only direct children of the content that are field controls with a tag above 0 are gathered.
    for (QObject *o : Container->widget()->children())
        if (TFieldControl *c = TFieldControl::Of(o); c && c->Tag() > 0)
            out << c;
    return out;
}

QList<const TFieldEditor *> TPersonPageControls::FieldEditors(const QScrollArea *Container)
{
    QList<const TFieldEditor *> out;
    // The same controls as FieldControls, seen as read-only editors.
    for (TFieldControl *c : FieldControls(Container))
        out << c;
    return out;
}

QWidget *TPersonPageControls::ControlByTag(const QScrollArea *Container, int Tag)
{
    if (!Container || !Container->widget())
        return nullptr;
    for (QObject *o : Container->widget()->children())
        if (o->isWidgetType() && TFieldControl::TagOf(o) == Tag)
            return static_cast<QWidget *>(o);
    return nullptr;
}

QScrollArea *TPersonPageControls::ContainerOf(const QWidget *Widget)
{
    // Expects the chain widget, content, viewport, scroll area. Any other nesting, or content that
    // is not the box's widget, gives null.
    const QWidget *content = Widget ? Widget->parentWidget() : nullptr;
    const QWidget *viewport = content ? content->parentWidget() : nullptr;
    auto *box = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    return box && box->widget() == content ? box : nullptr;
}

// Splits Text into items at Delimiter. Blanks (codes 1 to 32) around items are skipped, a quoted
// item may hold the delimiter and doubled quotes, and an unquoted item ends at a blank or a
// delimiter, so "a b" gives two items. With ',' as the delimiter, `a, "b""c" ,` gives "a", `b"c`
// and "". Empty text gives an empty list.
QStringList TPersonPageControls::DelimitedText(const QString &Text, QChar Delimiter)
{
    const QChar quote = u'"';
    QStringList out;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype k) { return k < n && Text.at(k).unicode() >= 1 && Text.at(k).unicode() <= 32; };
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (Text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (Text.at(i) == quote) {
                    if (i + 1 < n && Text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && Text.at(i).unicode() > 32 && Text.at(i) != Delimiter)
                ++i;
            item = Text.mid(start, i - start);
        }
        out << item;
        while (blank(i))
            ++i;
        if (i < n && Text.at(i) == Delimiter) {
            if (i + 1 == n)
                out << QString(); // a delimiter at the end leaves an empty last item
            ++i;
            while (blank(i))
                ++i;
        }
    }
    return out;
}
