// The documents of the pages rendered and the field values of the mail and
// XML outputs: document starts and page numbers, the template counters, the
// compaction, the XML field values and the template lines.
#include <gtest/gtest.h>

#include <optional>

#include "qod/prova/strumenti.h"
#include "qod/basic.h"
#include "qod/clock.h"
#include "qod/profile.h"
#include "qod/prova/finti.h"
#include "qod/server/documenti.h"

using namespace qod;
using namespace qod::prova;

namespace {

// A group from (name, length, compaction, extraction kind, line, column).
struct Campo {
  const char* nome;
  int32_t lunghezza;
  const char* compattazione;
  const char* tipo = "A";
  int32_t riga = 1;
  int32_t colonna = 1;
  const char* costante = "";
};

Gruppo_Campi Gruppo(std::initializer_list<Campo> campi) {
  Gruppo_Campi g;
  for (const auto& c : campi) {
    Campo_Definizione d;
    d.Nome = c.nome;
    d.Lunghezza = c.lunghezza;
    d.Compattazione = c.compattazione;
    d.Tipo = c.tipo;
    d.Riga = c.riga;
    d.Colonna = c.colonna;
    d.Costante = c.costante;
    g.Aggiungi(d);
  }
  return g;
}

// Tables of documents whose page counts are given (keys D1, D2, ...).
Tabelle_Pagine Documenti(std::initializer_list<int> pagine) {
  Tabelle_Pagine t;
  int d = 0;
  for (int n : pagine) {
    ++d;
    for (int j = 1; j <= n; ++j) {
      t.Chiave_Documento.push_back("D" + std::to_string(d));
      t.Pagina_Documento.push_back(j);
      for (int g = 1; g <= kGruppi; ++g) t.Valori_Gruppo[static_cast<size_t>(g)].push_back("");
    }
  }
  return t;
}

class Documenti_Base : public ::testing::Test {
 protected:
  void SetUp() override {
    base_.File_INI = dir_.Testo() + "Qod_S.INI";
    base_.File_LOG = dir_.Testo() + "Qod_S.LOG";
  }
  Cartella_Prova dir_;
  FakeClock orologio_{DateTime::Da(2026, 3, 7, 9, 5, 4)};
  RecordingMessageSink messaggi_;
  NoPrinters stampanti_;
  Server_Base base_{orologio_, messaggi_, stampanti_};
};

}  // namespace

TEST(Pagine_Rese, DocumentStartsEndsAndPageNumbers) {
  const Tabelle_Pagine t = Documenti({2, 1, 3});
  struct Caso {
    int32_t prima, quante;
    std::vector<int32_t> numeri;
    std::string inizi, fini;  // "x" where a page starts / ends a document
  } casi[] = {
      {1, 6, {1, 2, 1, 1, 2, 3}, "x.xx..", ".xx..x"},
      // A range that starts inside a document starts one there.
      {5, 2, {1, 2}, "x.", ".x"},
      {2, 4, {1, 1, 1, 2}, "xxx.", "xx.x"},
      // The range ends inside a document: its last page ends it.
      {4, 2, {1, 2}, "x.", ".x"},
      {1, 0, {}, "", ""},
      // Pages the tables do not know are documents of their own.
      {6, 3, {1, 1, 1}, "xxx", "xxx"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(std::to_string(c.prima) + "+" + std::to_string(c.quante));
    const auto r = Pagine_Rese(t, c.prima, c.quante);
    std::vector<int32_t> numeri;
    std::string inizi, fini;
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].Pagina, c.prima + static_cast<int32_t>(i));
      EXPECT_EQ(r[i].Indice, static_cast<int32_t>(i) + 1);
      numeri.push_back(r[i].Numero);
      inizi += r[i].Inizio ? "x" : ".";
      fini += r[i].Fine ? "x" : ".";
    }
    EXPECT_EQ(numeri, c.numeri);
    EXPECT_EQ(inizi, c.inizi);
    EXPECT_EQ(fini, c.fini);
  }
}

TEST_F(Documenti_Base, MailCountersPerDocumentAndPage) {
  Tabelle_Pagine t = Documenti({2, 1, 3});
  Gruppi_Campi g;
  g[1] = Gruppo({{"", 20, "R"}});
  g[2] = Gruppo({{"", 16, "R"}});
  g[3] = Gruppo({{"", 16, "R"}});
  g[4] = Gruppo({{"", 20, "R"}});
  for (int p = 1; p <= 6; ++p) {
    Valore_Gruppo_Imposta(t, 1, p, Testo_Largo("L##INDI/##PAGT", 20));
    Valore_Gruppo_Imposta(t, 2, p, Testo_Largo("##INDI-##PAGT", 16));
    Valore_Gruppo_Imposta(t, 3, p, Testo_Largo("r ##PAGT", 16));
    Valore_Gruppo_Imposta(t, 4, p, Testo_Largo("cmd ##INDI x/y", 20));
  }
  base_.Contatore_Documento = 9;
  Spool_Campi(base_, t, g, Pagine_Rese(t, 1, 6));
  const char* attesi[] = {"000001-000001", "000001-000002", "000002-000001",
                          "000003-000001", "000003-000002", "000003-000003"};
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(Valore_Gruppo(t, 2, p), attesi[p - 1]) << p;
  // Group 3 is cleaned too, blanks stay; groups 1 and 4 only on the first
  // page, before any document was counted; the command is not cleaned.
  EXPECT_EQ(Valore_Gruppo(t, 3, 5), "r 000002");
  EXPECT_EQ(Valore_Gruppo(t, 1, 1), "L000000_000000");
  EXPECT_EQ(Valore_Gruppo(t, 4, 1), "cmd 000000 x/y");
  EXPECT_EQ(Valore_Gruppo(t, 1, 2), Testo_Largo("L##INDI/##PAGT", 20));
  EXPECT_EQ(base_.Contatore_Documento, 3);
  EXPECT_EQ(base_.Contatore_Pagina, 3);

  // A range starting on the second page of the first document.
  t = Documenti({2, 1, 3});
  for (int p = 1; p <= 6; ++p) Valore_Gruppo_Imposta(t, 2, p, Testo_Largo("##INDI-##PAGT", 16));
  Spool_Campi(base_, t, g, Pagine_Rese(t, 2, 3));
  EXPECT_EQ(Valore_Gruppo(t, 2, 2), "000001-000001");
  EXPECT_EQ(Valore_Gruppo(t, 2, 3), "000002-000001");
  EXPECT_EQ(Valore_Gruppo(t, 2, 4), "000003-000001");
}

// Whether the names a saving stage makes use a named counter: only the
// templates that stage expands, on the pages it expands them for, and only
// "##N" (which writes), not "##V".
TEST(Numeratori_Usati, OnlyTheTemplatesTheStageExpands) {
  // Documents of 2, 1 and 3 pages: they begin at pages 1, 3 and 4.
  const struct {
    int gruppo;  // 0: the document key
    int32_t pagina;
    const char* testo;
    bool chiavi, posta, xml;  // used by the PDF or images named by key, by the mail, by the XML
  } casi[] = {
      {0, 3, "A##NFAT", true, false, false}, {0, 2, "A##NFAT", false, false, false},
      {0, 3, "A##VFAT", false, false, false}, {1, 1, "L##NLST", false, true, true},
      {1, 3, "L##NLST", false, false, true}, {2, 2, "P##NPDF", false, true, false},
      {4, 1, "C##NCMD", false, true, true},  {5, 4, "R##NREQ", false, false, true},
      {6, 6, "V##NVAL", false, false, false}, {6, 4, "V##NVAL", false, false, true},
  };
  for (const auto& c : casi) {
    Tabelle_Pagine t = Documenti({2, 1, 3});
    if (c.gruppo == 0)
      t.Chiave_Documento.Imposta(static_cast<size_t>(c.pagina), c.testo);
    else
      Valore_Gruppo_Imposta(t, c.gruppo, c.pagina, c.testo);
    const std::vector<Pagina_Resa> pagine = Pagine_Rese(t, 1, 6);
    SCOPED_TRACE(std::to_string(c.gruppo) + " " + std::to_string(c.pagina) + " " + c.testo);
    EXPECT_EQ(Numeratori_Usati(t, pagine, ""), c.chiavi);
    EXPECT_EQ(Numeratori_Usati(t, pagine, "P"), c.posta);
    EXPECT_EQ(Numeratori_Usati(t, pagine, "X"), c.xml);
  }
}

TEST_F(Documenti_Base, GroupCompaction) {
  const Gruppo_Campi g = Gruppo({{"", 10, "R"}, {"", 6, "Z"}, {"", 4, " "}});
  struct Caso {
    const char* valore;
    bool pulisci;
    const char* atteso;
  } casi[] = {
      {"##DATA    000120ab  ", true, "260307120ab  "},
      {"a b       000000    ", true, "a b    "},
      {"x:y<z>    100200a/b ", true, "x_y_z_100200a_b "},
      {"x:y       000007c/d ", false, "x:y7c/d "},
  };
  for (const auto& c : casi) EXPECT_EQ(Gruppo_Espandi(base_, c.valore, g, c.pulisci), c.atteso) << c.valore;
}

TEST_F(Documenti_Base, XmlFieldValues) {
  // Field 1 loses characters when compacted; the later fields keep their
  // own values. Fields 3 and 4 come from the host's reply (line 0), field 5
  // is a constant.
  const Gruppo_Campi g = Gruppo({{"NOME", 12, "R"},
                                 {"CITTA", 8, "R"},
                                 {"CODICE", 6, "Z", "A", 0, 3},
                                 {"IMPORTO", 7, "", "N", 0, 10},
                                 {"TIPO", 3, "", "C", 1, 1, "FAT"}});
  const std::string valore = Testo_Largo("Rossi & F.  Roma    ------XXXXXXXFAT", 36);
  EXPECT_EQ(Campi_XML(base_, valore, g, "..000123 1.250,5"),
            (std::vector<std::string>{"Rossi &amp; F.", "Roma", "123", "0012505", "FAT"}));
  // Without data the reply is blank: text fields blank, numbers zeros.
  EXPECT_EQ(Campi_XML(base_, valore, g, Space(4096)),
            (std::vector<std::string>{"Rossi &amp; F.", "Roma", Space(6), "0000000", "FAT"}));
  // "<", ">" and quotes are cleaned to "_"; entities stay as they are.
  EXPECT_EQ(Campi_XML(base_, Testo_Largo("a<b>\"&lt;", 12), Gruppo({{"X", 12, "R"}}), ""),
            (std::vector<std::string>{"a_b__&lt;"}));
}

TEST(Valore_Xml, OnlyWhatXmlCannotHoldChanges) {
  struct Caso {
    std::string in, out;
  } casi[] = {
      // References to the five entities and to allowed characters stay.
      {"Rossi & Figli", "Rossi &amp; Figli"}, {"&amp;", "&amp;"}, {"&#38;", "&#38;"}, {"&#233;", "&#233;"},
      {"&#xE9;&#Xe9;", "&#xE9;&amp;#Xe9;"}, {"&lt;&gt;&quot;&apos;", "&lt;&gt;&quot;&apos;"},
      {"&#x10FFFF;&#65533;", "&#x10FFFF;&#65533;"}, {"&#9;&#10;&#13;&#32;", "&#9;&#10;&#13;&#32;"},
      // Anything else that starts with "&" is text.
      {"&x", "&amp;x"}, {"&#;", "&amp;#;"}, {"&;", "&amp;;"}, {"a&b;c", "a&amp;b;c"}, {"&bogus;", "&amp;bogus;"},
      {"&AMP;", "&amp;AMP;"}, {"&", "&amp;"}, {"&&lt;", "&amp;&lt;"}, {"& nbsp;", "&amp; nbsp;"},
      {"&#0;&#x0;&#8;&#31;", "&amp;#0;&amp;#x0;&amp;#8;&amp;#31;"},
      {"&#xD800;&#xFFFE;&#xFFFF;&#x110000;", "&amp;#xD800;&amp;#xFFFE;&amp;#xFFFF;&amp;#x110000;"},
      {"&#4294967337;&#x100000041;", "&amp;#4294967337;&amp;#x100000041;"}, {"&#x;&#12a;&#233", "&amp;#x;&amp;#12a;&amp;#233"},
      // Control characters but tab, line feed and carriage return.
      {std::string("a\0b\x01\x08\x0B\x0C\x1F", 8), "a_b_____"}, {"\t\n\r", "\t\n\r"},
      // The codes Windows-1252 has no character for.
      {"\x81\x8D\x8F\x90\x9D\x8E", "_____\x8E"},
      // Every other byte stays: Windows-1252 letters, DEL.
      {"\xE0\xE8\xE9\x80\x7F", "\xE0\xE8\xE9\x80\x7F"}, {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Valore_XML(c.in), c.out) << c.in;
}

TEST(Nomi, ControlCharactersBecomeUnderscores) {
  EXPECT_EQ(Nome_Senza_Controlli(std::string("\0AB\0C\x01\t\r\n\x1F", 10)), "_AB_C_____");
  EXPECT_EQ(Nome_Senza_Controlli("C:\\Out\\A \xE8.PDF\x7F"), "C:\\Out\\A \xE8.PDF\x7F");
}

TEST(Modello, FieldNamesReplacedInOrder) {
  const Gruppo_Campi g = Gruppo({{"CLI", 1, "R"}, {"", 1, "R"}, {"IMP", 1, "R"}, {"cod", 1, "R"}});
  const std::vector<std::string> valori = {"Rossi IMP", "VUOTO", "10", "X"};
  struct Caso {
    const char* riga;
    const char* attesa;
  } casi[] = {
      // Only the first occurrence of a name; a value holding a later
      // field's name gets it replaced too.
      {"<c>CLI</c><d>CLI</d>", "<c>Rossi 10</c><d>CLI</d>"},
      {"<i>IMP</i>", "<i>10</i>"},
      // Names are matched with their case; a field without a name does nothing.
      {"<k>COD</k>", "<k>COD</k>"},
      {"<k>cod</k>", "<k>X</k>"},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Modello_Riga(c.riga, g, valori), c.attesa) << c.riga;
}

// A field's name as the template's encoding writes it: a name that encoding
// cannot hold matches nothing, rather than its "_" matching the template's.
TEST(Modello, FieldNamesInTheTemplatesEncoding) {
  const struct {
    const char* nome;  // Windows-1252
    Codifica_XML codifica;
    const char* atteso;
  } casi[] = {
      {"CITT\xC0", Codifica_XML::Utf8, "CITT\xC3\x80"},      {"CITT\xC0", Codifica_XML::Latin1, "CITT\xC0"},
      {"CITT\xC0", Codifica_XML::Windows1252, "CITT\xC0"},    {"\x80URO", Codifica_XML::Utf8, "\xE2\x82\xAC" "URO"},
      {"\x80URO", Codifica_XML::Latin1, ""},                  {"\x80URO", Codifica_XML::Windows1252, "\x80URO"},
      {"IMP", Codifica_XML::Latin1, "IMP"},
  };
  for (const auto& c : casi) EXPECT_EQ(Nome_Codifica(c.nome, c.codifica), c.atteso) << c.nome;
  const Gruppo_Campi g = Gruppo({{"\x80URO", 1, "R"}, {"IMP", 1, "R"}});
  Gruppo_Campi nomi = g;
  for (auto& c : nomi.Campi) c.Nome = Nome_Codifica(c.Nome, Codifica_XML::Latin1);
  EXPECT_EQ(Modello_Riga("<e>_URO</e><i>IMP</i>", nomi, {"1", "2"}), "<e>_URO</e><i>2</i>");
}

TEST_F(Documenti_Base, DocumentNamesForFiles) {
  struct Caso {
    const char* chiave;
    const char* nome;
  } casi[] = {
      {"ABC       ", "ABC"}, {"A/B:C D", "A_B_CD"}, {"x\\y*z?\"<>|", "x_y_z_____"}, {"  ", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Nome_Documento(base_, c.chiave), c.nome) << c.chiave;
  EXPECT_EQ(Nome_In_Cartella("C:\\Out", "A.PDF"), "C:\\Out\\A.PDF");
}

// The ".." steps of a path group that a field of the print data makes (a
// constant of the site's own may hold one): on the value as compacted, so a
// step that blanks or zeros would hide or make counts as it will be used.
TEST(Percorso_Risale, OnlyStepsAFieldMakes) {
  const Gruppo_Campi g = Gruppo({{"", 4, "", "C", 0, 0, "C:\\X"}, {"", 6, "R"}, {"", 4, "", "C", 0, 0, ".xml"}});
  const Gruppo_Campi z = Gruppo({{"", 3, "", "C", 0, 0, "C:\\"}, {"", 5, "Z"}, {"", 2, "", "C", 0, 0, "\\a"}});
  const Gruppo_Campi costanti = Gruppo({{"", 8, "", "C", 0, 0, "..\\X\\..\\"}, {"", 3, "R"}});
  // A field first, a field last without compaction, a drive letter alone.
  const Gruppo_Campi primo = Gruppo({{"", 12, "R"}, {"", 4, "", "C", 0, 0, ".xml"}});
  const Gruppo_Campi ultimo = Gruppo({{"", 5, "", "C", 0, 0, "C:\\X\\"}, {"", 4, ""}});
  const Gruppo_Campi unita = Gruppo({{"", 2, "", "C", 0, 0, "C:"}, {"", 6, "R"}, {"", 4, "", "C", 0, 0, ".xml"}});
  const Gruppo_Campi unita_costante = Gruppo({{"", 5, "", "C", 0, 0, "C:..\\"}, {"", 3, "R"}});
  const struct {
    const Gruppo_Campi& gruppo;
    const char* espanso;  // the fields side by side, as the page gives them
    bool risale;
  } casi[] = {
      {g, "C:\\X\\..\\UP.xml", true},
      {g, "C:\\X/../  .xml", true},
      {g, "C:\\X\\..   .xml", false},   // "..", a name: C:\X\...xml
      {g, "C:\\X\\.\\a  .xml", false},
      {g, "C:\\X...\\  .xml", false},   // "X..." is one name
      {g, "C:\\X\\a\\b  .xml", false},
      {z, "C:\\00..0\\a", false},       // the leading zeros go: C:\..0\a has no step
      {z, "C:\\000..\\a", true},        // C:\..\a
      {z, "C:\\..000\\a", false},
      {costanti, "..\\X\\..\\ab ", false},
      {costanti, "..\\X\\..\\.. ", true},
      // The path as it is used: its blanks trimmed, a drive letter a step
      // of its own ("C:..\\UP" is the folder above the drive's).
      {primo, " ..\\UP      .xml", true},
      {primo, "  ..         .xml", false},  // "...xml"
      {primo, "  a\\b        .xml", false},
      {ultimo, "C:\\X\\..  ", true},
      {ultimo, "C:\\X\\ .. ", false},  // " ..", a name
      {ultimo, "C:\\X\\.. a", false},
      {unita, "C:..\\UP.xml", true},
      {unita, "C:..\\  .xml", true},
      {unita, "C:..    .xml", false},  // "...xml"
      {unita, "C:.\\UP .xml", false},
      {unita_costante, "C:..\\ab ", false},
      {unita_costante, "C:..\\.. ", true},
  };
  for (const auto& c : casi) EXPECT_EQ(Percorso_Risale_Da_Campo(c.espanso, c.gruppo), c.risale) << c.espanso;
}

// The encoding an XML template declares, from its first bytes.
TEST(Codifica_Modello, DeclarationAndByteOrderMark) {
  const struct {
    std::string inizio;
    std::optional<Codifica_XML> codifica;
    const char* dichiarata;
  } casi[] = {
      {"<d>x</d>", Codifica_XML::Utf8, ""},
      {"", Codifica_XML::Utf8, ""},
      {"<?xml version=\"1.0\"?><d/>", Codifica_XML::Utf8, ""},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Codifica_XML::Utf8, "UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"utf8\" standalone=\"yes\"?>", Codifica_XML::Utf8, "utf8"},
      {"<?xml version='1.0'\r\n  encoding = 'ISO-8859-1' ?>", Codifica_XML::Latin1, "ISO-8859-1"},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?>", Codifica_XML::Latin1, "latin1"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", Codifica_XML::Windows1252, "windows-1252"},
      {"<?xml version=\"1.0\" encoding=\"CP1252\"?>", Codifica_XML::Windows1252, "CP1252"},
      {"\xEF\xBB\xBF<d/>", Codifica_XML::Utf8, ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Codifica_XML::Utf8, "UTF-8"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", std::nullopt, "ISO-8859-1"},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", std::nullopt, "KOI8-R"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", std::nullopt, "ISO-8859-15"},
      {std::string("\xFF\xFE<\0?\0", 6), std::nullopt, "UTF-16"},
      {std::string("<\0?\0x\0", 6), std::nullopt, "UTF-16"},
      // Not a declaration: "encoding" in the text is no encoding.
      {"<?xml-stylesheet href=\"a\"?><d encoding=\"KOI8-R\"/>", Codifica_XML::Utf8, ""},
      {"<d encoding=\"KOI8-R\"/>", Codifica_XML::Utf8, ""},
  };
  for (const auto& c : casi) {
    std::string dichiarata = "?";
    EXPECT_EQ(Codifica_Modello(c.inizio, dichiarata), c.codifica) << c.inizio;
    EXPECT_EQ(dichiarata, c.dichiarata) << c.inizio;
  }
}
