/*
 * Checks the basic person page against a seeded database. The fixture inserts one unit, one fully
 * filled a01 row and a JPEG in xspictures. show() lays the page out in a scroll area and fills it,
 * and save() writes its editors back through the data center. The tests check four things: an
 * unchanged save leaves the row and the photo bytes as stored; a cleared date comes back as the
 * zero date and shows empty; a loaded photo is stored scaled and a cleared one as NULL; unreadable
 * stored bytes show an empty picture with one message. show must run before save(), image() or
 * button(), because all of them read the widget that show installs.
 */
#include "MetadataTestSupport.h"
#include "TCurInfo.h"
#include "TFieldImage.h"
#include "TNullableDateEdit.h"
#include "TPersionInfoManager.h"
#include "TPersonPageControls.h"
#include "TQueryConfig.h"
#include "TQvPersonPage.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

using metatest::MetaFixture;

namespace {

// Tag of the photo control on the basic page. image() looks the control up by this tag, so every
// photo assertion depends on it matching the page definition.
constexpr int PhotoTag = 21;

// Encodes a solid W×H image of one colour as JPEG at quality 90 into memory. The same helper makes
// the seeded photo and the file that the "加载" button later reads.
QByteArray jpeg(int W, int H, Qt::GlobalColor Color)
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return out;
}

// The seed's basic page over one person with every field filled and a photo.
struct BasicPageFixture : MetaFixture
{
    // For its lifetime the fixture installs its own person-info manager in SysVar and puts the
    // previous one back in the destructor. Other code that reads the global pointer during a test
    // therefore sees this fixture's pages.
    BasicPageFixture() : MetaFixture(qvtest::TestDb::SchemaAndSeed)
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate) VALUES ('U1','-1','0','U1','U1',1,1,NOW())"));
        db.exec(QString::fromUtf8(
            "INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, cDate, A0101, A0102, A0103, A0104, A0105, "
            "A0106, A0107, A0108, A0109, A0110) VALUES ('R1', 'U1', 'P1', 1, 1, 1, '2020-01-01 10:00:00', '张三', "
            "'1', '1980-05-01', '01', '110101198005010011', '2001-07-01', '', '21', '010-1234', '第一行\\n第二行  ')"));
        // The seeded photo is 97×120. The read-only page's pixmap is later compared against
        // exactly this size.
        photo = jpeg(97, 120, Qt::darkGreen);
        // The photo goes in through a prepared statement with a bound QByteArray, so the binary
        // JPEG bytes reach pictureContext as they are. A failed insert throws, so no test runs
        // without its photo.
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("INSERT INTO xspictures (ID, parentID, personID, flag, flag1, pictureContext) "
                                 "VALUES ('X1', 'U1', 'P1', 1, 1, ?)"));
        q.addBindValue(photo);
        if (!q.exec())
            throw std::runtime_error("photo insert failed");
        saved = SysVar.PersionInfoManager;
        SysVar.PersionInfoManager = &manager;
        // Pages must be loaded into the manager before LayoutPage can lay out page 0. A result
        // below one is treated as no page and stops the fixture at once, instead of letting every
        // test fail later on a missing control.
        if (dc->LoadPersonPages(manager) < 1)
            throw std::runtime_error("no person page");
        cur.parentID = QStringLiteral("U1");
        cur.personID = QStringLiteral("P1");
        box.resize(811, 374);
        controls.Manager = &manager;
        controls.DataCenter = dc.get();
        // Messages recorded while seeding are dropped, so rec.messages holds only what the test
        // itself causes.
        rec.clear();
    }
    ~BasicPageFixture() { SysVar.PersionInfoManager = saved; }

    // Reads the person, lays the basic page out and fills it.
    void show(bool Editable)
    {
        // Reads the person again on every call, so each show reflects the current database,
        // including what an earlier save wrote.
        dc->LoadPersonData(cur.parentID, cur.personID);
        // takeWidget detaches the previous page content, which is deleted here so repeated shows
        // do not pile up widgets. LayoutPage then installs a fresh one, and SetPageValues fills it
        // in the same editable mode.
        delete box.takeWidget();
        controls.LayoutPage(&box, 0, Editable, false, QString());
        controls.SetPageValues(&box, 0, 0, Editable);
    }
    // Hands every field editor found in the box to SavePersonPage for the current person. noSearch
    // is a default query config; the result is what the tests assert with ASSERT_TRUE.
    bool save() { return dc->SavePersonPage(TPersonPageControls::FieldEditors(&box), cur, 0, true, 0, noSearch); }
    // Flattens every selected column of every a01 row into one list and marks NULL as "<null>", so
    // a NULL and an empty string compare as different. With the single seeded row this gives R1's
    // 14 values in column order.
    QStringList a01Row() const
    {
        QSqlQuery q(db.db());
        q.exec(QStringLiteral("SELECT ID, parentID, personID, sort, A0101, A0102, A0103, A0104, A0105, A0106, A0107, "
                              "A0108, A0109, A0110 FROM a01"));
        QStringList out;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        return out;
    }
    // The optional IsNull out parameter tells a NULL column apart from empty bytes; toByteArray
    // alone returns an empty array for both.
    QByteArray storedPhoto(bool *IsNull = nullptr) const
    {
        const QVariant v = db.scalar(QStringLiteral("SELECT pictureContext FROM xspictures WHERE personID='P1'"));
        if (IsNull)
            *IsNull = v.isNull();
        return v.toByteArray();
    }
    TFieldImage *image() const
    {
        return qobject_cast<TFieldImage *>(TPersonPageControls::ControlByTag(&box, PhotoTag));
    }
    // Searches only the page widget's direct children for a button with the exact UTF-8 caption.
    // It returns null when none matches, so callers assert before they click.
    QAbstractButton *button(const char *Caption) const
    {
        for (QAbstractButton *b : box.widget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
            if (b->text() == QString::fromUtf8(Caption))
                return b;
        return nullptr;
    }

    TPersionInfoManager manager;
    TPersionInfoManager *saved = nullptr;
    TCurInfo cur;
    TQueryConfig noSearch;
    QByteArray photo;
    QScrollArea box;
    TPersonPageControls controls;
};

} // namespace

// A record filled into the editable page and saved without a change keeps
// every value, the photo byte for byte; the read-only page shows the texts.
TEST(PageRecords, UnchangedSaveKeepsTheRow)
{
    BasicPageFixture f;
    f.show(false);
    // In the read-only layout the controls tagged 12 and 13 are line edits. The stored sex code
    // '1' shows as its text, and the birth date shows as yyyy-MM-dd.
    EXPECT_EQ(static_cast<QLineEdit *>(TPersonPageControls::ControlByTag(&f.box, 12))->text(), QStringLiteral("男"));
    EXPECT_EQ(static_cast<QLineEdit *>(TPersonPageControls::ControlByTag(&f.box, 13))->text(),
              QStringLiteral("1980-05-01"));
    ASSERT_NE(f.image(), nullptr);
    EXPECT_TRUE(f.image()->HasPicture());
    EXPECT_EQ(f.image()->pixmap().size(), QSize(97, 120));

    // The row is snapshotted before the editable show and save, so any value the save rewrites
    // shows up as a difference.
    const QStringList before = f.a01Row();
    f.show(true);
    EXPECT_EQ(f.image()->Picture(), f.photo);
    // A freshly filled page must not report its picture as changed. The stored photo is then
    // checked against the original bytes, not a re-encoded copy.
    EXPECT_FALSE(f.image()->PictureChanged());
    ASSERT_TRUE(f.save());
    EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
    EXPECT_EQ(f.a01Row(), before);
    EXPECT_EQ(f.storedPhoto(), f.photo);
    // The save must update the one picture row, not add a second.
    EXPECT_EQ(f.count(QStringLiteral("SELECT COUNT(*) FROM xspictures")), 1);

    // An emptied date goes in as the zero date of an empty date edit, which
    // the page shows empty again.
    f.show(true);
    static_cast<TNullableDateEdit *>(TPersonPageControls::ControlByTag(&f.box, 16))->clear();
    ASSERT_TRUE(f.save());
    // DATE() of the stored value is 1899-12-30. The read-only page then shows that value as an
    // empty text.
    EXPECT_EQ(f.text(QStringLiteral("SELECT DATE(A0106) FROM a01")), QStringLiteral("1899-12-30"));
    f.show(false);
    EXPECT_EQ(static_cast<QLineEdit *>(TPersonPageControls::ControlByTag(&f.box, 16))->text(), QString());
}

// A photo loaded through "加载" is stored fitted into 97 × 137 as JPEG; one
// cleared through "清空" is stored as NULL.
TEST(PageRecords, LoadedAndClearedPhoto)
{
    BasicPageFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wide.jpg"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(jpeg(400, 300, Qt::blue));
    }
    QString filter;
    // Replaces the file dialog so no window opens. The lambda records the filter it was given and
    // returns the temporary file's path.
    f.controls.ChoosePictureFile = [&](QWidget *, const QString &Filter) {
        filter = Filter;
        return file;
    };
    f.show(true);
    ASSERT_NE(f.button("加载"), nullptr);
    f.button("加载")->click();
    EXPECT_TRUE(filter.contains(QStringLiteral("*.jpeg")));
    EXPECT_TRUE(f.image()->PictureChanged());
    ASSERT_TRUE(f.save());
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(f.storedPhoto(), "JPG"));
    // A 400×300 image fitted into 97×137 keeps its aspect ratio. Width is the limit: 300×97/400 =
    // 72.75, which becomes 73, so the stored JPEG is 97×73.
    EXPECT_EQ(stored.size(), QSize(97, 73));

    f.show(true);
    // After the reload the widget holds exactly the stored bytes, which are the scaled JPEG and
    // not the source file.
    EXPECT_EQ(f.image()->Picture(), f.storedPhoto());
    f.button("清空")->click();
    EXPECT_FALSE(f.image()->HasPicture());
    ASSERT_TRUE(f.save());
    bool isNull = false;
    f.storedPhoto(&isNull);
    EXPECT_TRUE(isNull);

    // A cancelled file dialog changes nothing.
    f.show(true);
    // An empty path stands for a cancelled dialog.
    f.controls.ChoosePictureFile = [](QWidget *, const QString &) { return QString(); };
    f.button("加载")->click();
    EXPECT_FALSE(f.image()->PictureChanged());
}

// Stored bytes that are no picture show an empty image with one message, on
// both layouts, and an unchanged save keeps them as they are.
TEST(PageRecords, CorruptStoredPictureShowsEmpty)
{
    BasicPageFixture f;
    // A JPEG start followed by bytes that are no JPEG.
    const QByteArray broken = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, '\x7F');
    // Each kind of bad bytes is written into the photo row and then shown in both the read-only
    // and the editable layout.
    for (const QByteArray &bytes : {QByteArray("not a picture"), broken}) {
        QSqlQuery q(f.db.db());
        q.prepare(QStringLiteral("UPDATE xspictures SET pictureContext=?"));
        q.addBindValue(bytes);
        ASSERT_TRUE(q.exec());
        for (bool editable : {false, true}) {
            SCOPED_TRACE(editable);
            f.rec.clear();
            f.show(editable);
            EXPECT_FALSE(f.image()->HasPicture());
            EXPECT_TRUE(f.image()->pixmap().isNull());
            // Every show of unreadable bytes gives exactly one message, of kind 1, whose text
            // starts with "图片读取错误".
            ASSERT_EQ(f.rec.messages.size(), 1);
            EXPECT_EQ(f.rec.messages.at(0).kind, 1);
            EXPECT_TRUE(f.rec.messages.at(0).text.startsWith(QStringLiteral("图片读取错误")));
        }
        // The picture was not changed, so the save writes back the unreadable bytes exactly as
        // they were.
        ASSERT_TRUE(f.save());
        EXPECT_EQ(f.storedPhoto(), bytes);
    }
}
