#include "TQvSingletonFactory.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

int g_baseBuilt = 0;
int g_derivedBuilt = 0;

class FakeCenter : public TQvBaseSingleton
{
public:
    FakeCenter() { ++g_baseBuilt; }
    QString dialect = QStringLiteral("base");
};

// A subclass with construction code of its own, as the dialects have.
class FakeMySqlCenter : public FakeCenter
{
public:
    FakeMySqlCenter() { ++g_derivedBuilt; dialect = QStringLiteral("mysql"); }
};

class FakeSqlServerCenter : public FakeCenter
{
public:
    FakeSqlServerCenter() { dialect = QStringLiteral("mssql"); }
};

} // namespace

TEST(SingletonRegistry, OneObjectPerExactClassBuiltOnce)
{
    g_baseBuilt = g_derivedBuilt = 0;
    TQvSingletonRespository repo;
    FakeMySqlCenter *first = repo.GetSingleton<FakeMySqlCenter>();
    FakeMySqlCenter *second = repo.GetSingleton<FakeMySqlCenter>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_derivedBuilt, 1);
    EXPECT_EQ(first->dialect, QStringLiteral("mysql")); // the asked class's own construction ran

    // The base and a sibling are entries of their own, not the subclass's object.
    FakeCenter *base = repo.GetSingleton<FakeCenter>();
    FakeSqlServerCenter *mssql = repo.GetSingleton<FakeSqlServerCenter>();
    EXPECT_NE(static_cast<FakeCenter *>(first), base);
    EXPECT_NE(static_cast<FakeCenter *>(first), static_cast<FakeCenter *>(mssql));
    EXPECT_EQ(base->dialect, QStringLiteral("base"));
    EXPECT_EQ(mssql->dialect, QStringLiteral("mssql"));
    EXPECT_EQ(repo.Count(), 3);

    // FindItem is exact: the item of the subclass is not the base's.
    TQvSingletonItem *item = repo.FindItem(TQvSingletonClass::Of<FakeMySqlCenter>());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Instance, first);
    EXPECT_EQ(repo.FindItem(TQvSingletonClass::Of<TQvBaseSingleton>()), nullptr);

    // The repository does not own what it hands out.
    delete first;
    delete base;
    delete mssql;
}

TEST(SingletonRegistry, GlobalFactoryReturnsTheSameObject)
{
    auto *a = TQvSingletonFactory::GetInstance<FakeSqlServerCenter>();
    auto *b = static_cast<FakeSqlServerCenter *>(
        TQvSingletonFactory::GetInstance(TQvSingletonClass::Of<FakeSqlServerCenter>()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(&SingletonRespository(), &SingletonRespository());
}

TEST(SingletonRegistry, ExplicitFactoryIsUsed)
{
    static int built = 0;
    const TQvSingletonClass cls(typeid(FakeCenter), [] {
        ++built;
        auto *c = new FakeCenter();
        c->dialect = QStringLiteral("made");
        return static_cast<TQvBaseSingleton *>(c);
    });
    TQvSingletonRespository repo;
    auto *c = static_cast<FakeCenter *>(repo.GetSingleton(cls));
    EXPECT_EQ(c->dialect, QStringLiteral("made"));
    // Same exact type as Of<FakeCenter>(): one entry.
    EXPECT_EQ(repo.GetSingleton<FakeCenter>(), c);
    EXPECT_EQ(built, 1);
    delete c;
}
