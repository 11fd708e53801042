#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QWidget;
class TBaseDataCenter;
class TFieldControl;
class TFieldDicEdit;
class TFieldEditor;
class TFrameBase;
class TPersionInfoManager;
class TQvPersonField;
class TQvPersonPage;

// The generated controls of person pages: the read-only form pages of the
// person editor and the editable contents of the record dialog are laid out
// from the page's configured fields, filled from the loaded rows and emptied
// here, together with the computed fields (a formula over other fields of
// the page) and the dependent fields (enabled only for some values of
// another field). The person editor owns one and forwards to it.
//
// Controls sit at fixed places on the content widget of a scroll box, which
// grows to hold them, and are found again only by their tag (the widget
// property "Tag"): a field control carries its field's item ID, captions,
// hint labels and required marks 0, the background pictures -201.
class TPersonPageControls : public QObject
{
    Q_OBJECT

public:
    enum class FieldKind { None, Photo, Picture, Text, Normal };

    explicit TPersonPageControls(QObject *parent = nullptr);

    // The page configuration and data (null: SysVar's person-page manager)
    // and the data centre of the dictionary texts (null: SysVar's).
    TPersionInfoManager *Manager = nullptr;
    TBaseDataCenter *DataCenter = nullptr;
    // Enter moves to the next control through this frame's key handler.
    TFrameBase *KeyFrame = nullptr;
    // The person editor's tab boxes: emptied by ClearPageControls, their
    // computed-field handlers switched by SetChangeHandlers.
    QList<QScrollArea *> TabBoxes;
    // The index of the active tab's page (the record dialog's page).
    int ActivePageIndex = 0;
    // The work image of the picture blocks.
    QByteArray PhotoImage;
    // The picture-file dialog (Parent, Filter) -> file name, empty when
    // cancelled; and the dictionary picker (dicID, edit) -> modal result.
    // Tests replace them.
    std::function<QString(QWidget *Parent, const QString &Filter)> ChoosePictureFile;
    std::function<int(const QString &DicID, QWidget *Edit)> ChooseItem;

    static FieldKind KindOf(const TQvPersonField &Field, const TQvPersonPage &Page);

    // Creates the page's controls in Container. Returns the page's first
    // table ID when QueryFlag is not empty (the list searcher's table),
    // else an empty text.
    QString LayoutPage(QScrollArea *Container, int PageIndex, bool Editable, bool FillDefaults,
                       const QString &QueryFlag);
    // Puts row RowIndex of the page's loaded data into Container's controls.
    void SetPageValues(QScrollArea *Container, int PageIndex, int RowIndex, bool Editable);
    // Empties the controls of every tab box (grids lose their rows), with
    // the computed-field handlers off meanwhile.
    void ClearPageControls();
    void DicButtonClick(TFieldDicEdit *Edit);
    void LoadPhoto(QAbstractButton *Button);
    void LoadPicture(QAbstractButton *Button);
    void ClearPicture(QAbstractButton *Button);

    // Computed fields: the change of an edit recomputes the first computed
    // field of the active page that uses the edit's field; its own change
    // goes on to the next, and a field already written in the same chain is
    // not written again.
    void FieldEditChange(QLineEdit *Edit);
    QString EvaluateFormula(const QString &Formula, QScrollArea *Container);
    const TQvPersonField *FindCalculatedField(int PageIndex, const QString &FieldID) const;
    QString GetFieldText(const QString &FieldID, int PageIndex, QScrollArea *Container) const;
    void SetFieldText(const QString &FieldID, const QString &Value, QScrollArea *Container, int PageIndex);
    void SetChangeHandlers(bool On);
    bool ChangeHandlersOn() const { return m_handlersOn; }

    // Dependent fields: each control whose field names a DependField and a
    // DependValue list is enabled only while that field's value is in the list.
    void ApplyDependFields(QScrollArea *Container, int PageIndex, int RowIndex, bool FromControls);
    QString GetControlFieldValue(const QString &FieldID, QScrollArea *Container, int PageIndex) const;
    QString GetRowFieldValue(const QString &FieldID, int PageIndex, int RowIndex) const;

    // The field controls of Container (tag above 0), in creation order, and
    // the same as the save reads them.
    static QList<TFieldControl *> FieldControls(const QScrollArea *Container);
    static QList<const TFieldEditor *> FieldEditors(const QScrollArea *Container);
    // The first widget of Container with that tag, or null.
    static QWidget *ControlByTag(const QScrollArea *Container, int Tag);
    // The scroll box whose content widget holds Widget, or null.
    static QScrollArea *ContainerOf(const QWidget *Widget);
    // A delimited text as the platform reads it: items separated by the
    // delimiter or by blanks outside double quotes, "" inside quotes one
    // quote; empty items between delimiters are kept.
    static QStringList DelimitedText(const QString &Text, QChar Delimiter = u',');

    static constexpr int BackgroundTag = -201;

protected:
    // Keeps the memos of a laid-out box as wide as the box allows when the
    // box is sized after the layout (the person editor's tabs are).
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Memo widths from the box's width, then the content's size.
    void fitContent(QScrollArea *Container);
    const TQvPersonPage *page(int PageIndex) const;
    TPersionInfoManager *manager() const;
    TBaseDataCenter *dataCenter() const;
    const TQvPersonField *fieldByTag(const TQvPersonPage &Page, int Tag) const;
    void buildPhotoBlock(QWidget *Content, const TQvPersonField &Field, bool Editable);
    void buildPictureBlock(QWidget *Content, int X, int Y, const TQvPersonField &Field, bool Editable);
    QAbstractButton *blockButton(QWidget *Content, const QString &Caption, int X, int Y, const QString &FieldID);
    void loadPictureFile(QAbstractButton *Button, bool Small);
    void bindEnter(QWidget *Widget);
    bool handlersOff(const QScrollArea *Container) const;

    bool m_handlersOn = true;
    int m_chainDepth = 0;
    QSet<int> m_chainWritten;
};
