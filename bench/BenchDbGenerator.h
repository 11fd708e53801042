#pragma once

#include "BenchServer.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

// Fills a database with a large, realistic installation for the benchmarks:
// a unit tree five levels deep with organisations (nested ones too) inside
// the units, persons in the basic person table, a dozen further person
// tables with one to five rows per person, dictionaries of several thousand
// items and a photo for one person in ten.
//
// It is driven by the seed metadata: the database gets db/schema.sql and
// db/seed.sql first; the further tables are created with the standard
// columns that the seed registers for a01, and every value is made from the
// field definitions (kind, length, dictionary, format rule, caption). Rows go
// in through multi-row INSERT statements on several connections at once.
class BenchDbGenerator
{
public:
    struct Options
    {
        double scale = 1.0;       // 1: 10,000 units, 20,000 organisations, 200,000 persons
        int threads = 8;
        bool replace = false;     // drop an existing database of the same name
        quint64 seed = 20261215;
        bool quiet = false;
    };

    struct FieldDef
    {
        QString tableID, fieldID, name, type, length, dicID, checkType;
        int kind = 0;
        int maxChars = 0;
        int precision = 0, scale = 0;
    };

    BenchDbGenerator(const BenchServer &server, const Options &options);
    ~BenchDbGenerator();

    // False with errorString() when anything failed.
    bool run();
    QString errorString() const { return m_error; }

    // Counts of the default run scaled; public for the README and the tests.
    int unitCount() const;
    int organisationCount() const;
    int personCount() const;

    struct Dict
    {
        std::vector<std::string> codes; // codes chosen for values (leaf items)
    };
    struct UnitRow
    {
        std::string id;
        int parent = -1;     // index into m_units, -1 at the top
        int level = 0;
        bool organisation = false;
        int owner = 0;       // the unit an organisation belongs to (itself for a unit)
        std::vector<int> orgs; // organisations of a unit
    };
    struct TableDef
    {
        QString tableID, tableName;
        std::vector<FieldDef> fields;
    };

private:
    void createDatabase();
    void loadScripts();
    void readMetadata();
    void createDictionaries();
    void createFurtherTables();
    void buildUnits();
    void loadUnits();
    void loadPersons();
    void makePhotos();
    void finish();
    void log(const QString &text) const;

    const Dict &dict(const QString &dicID) const;

    BenchServer m_server;
    Options m_opt;
    QString m_error;

    std::vector<QString> m_standardColumns; // fieldIDs of the standard columns, in order
    std::vector<FieldDef> m_standardDefs;
    std::vector<FieldDef> m_personFields;   // a01's own fields
    std::vector<FieldDef> m_unitFields;     // the unit page's fields, first = name
    std::vector<TableDef> m_further;
    std::vector<std::pair<QString, Dict>> m_dicts;
    std::vector<UnitRow> m_units;
    std::vector<int> m_personsPerUnit;
    std::vector<std::string> m_areaCodes; // county codes for ID-card numbers
    std::vector<QByteArray> m_photos;
    qint64 m_rows = 0;
};
