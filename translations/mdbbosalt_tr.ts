<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>CellDisplay</name>
    <message>
        <source>OLE Object</source>
        <translation>OLE Nesnesi</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>İkili</translation>
    </message>
    <message>
        <source>&lt;%1, %2 bytes&gt;</source>
        <translation>&lt;%1, %2 bayt&gt;</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>The file %1 does not exist.</source>
        <translation>%1 dosyası yok.</translation>
    </message>
    <message>
        <source>No database file has been chosen, or the file does not exist.</source>
        <translation>Hiçbir veritabanı dosyası seçilmedi ya da dosya yok.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Disk dolu.</translation>
    </message>
    <message>
        <source>The file %1 is read-only.</source>
        <translation>%1 dosyası salt okunur.</translation>
    </message>
    <message>
        <source>The database %1 is protected by a password; this program opens only databases without one.</source>
        <translation>%1 veritabanı parolayla korunuyor; bu program yalnızca parolasız veritabanlarını açar.</translation>
    </message>
    <message>
        <source>The file %1 is in use by another process.</source>
        <translation>%1 dosyası başka bir işlem tarafından kullanılıyor.</translation>
    </message>
    <message>
        <source>The database file %1 is damaged (page %3).</source>
        <translation>%1 veritabanı dosyası bozuk (sayfa %3).</translation>
    </message>
    <message>
        <source>The database file is damaged (page %3).</source>
        <translation>Veritabanı dosyası bozuk (sayfa %3).</translation>
    </message>
    <message>
        <source>No permission to open %1.</source>
        <translation>%1 dosyasını açma izni yok.</translation>
    </message>
    <message>
        <source>There is no table named %2 in %1.</source>
        <translation>%1 içinde %2 adında bir tablo yok.</translation>
    </message>
    <message>
        <source>%1 is not an Access database file of a version this program reads.</source>
        <translation>%1, bu programın okuduğu sürümlerden bir Access veritabanı dosyası değil.</translation>
    </message>
    <message>
        <source>The file is not an Access database file of a version this program reads.</source>
        <translation>Dosya, bu programın okuduğu sürümlerden bir Access veritabanı dosyası değil.</translation>
    </message>
    <message>
        <source>Error %1: %2</source>
        <translation>Hata %1: %2</translation>
    </message>
    <message>
        <source>Out of memory.</source>
        <translation>Bellek yetersiz.</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>Bilinmeyen bir hata oluştu.</translation>
    </message>
    <message>
        <source>The database %1 may be open in another program: its lock file %4 exists. Close that program, or remove the lock file if it is left over. Nothing was deleted.</source>
        <translation>%1 veritabanı başka bir programda açık olabilir: %4 kilit dosyası var. O programı kapatın ya da kilit dosyası artakalmışsa silin. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>The journal %4, left by an interrupted write, cannot be played back, so the database was not opened; neither file was changed. The details say why and what to do.</source>
        <translation>Yarıda kesilen bir yazma işleminden kalan %4 günlük dosyası uygulanamıyor; bu yüzden veritabanı açılmadı ve iki dosya da değiştirilmedi. Nedeni ve ne yapılması gerektiği ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>%2 is not a table this program shows: it is a saved query, a linked table or a system table. The details say which.</source>
        <translation>%2 bu programın gösterdiği türden bir tablo değil: kayıtlı bir sorgu, bağlı bir tablo ya da bir sistem tablosu. Hangisi olduğu ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>Rows of %2 are still referenced by rows of %4 under an enforced relationship without cascade delete. Nothing was deleted.</source>
        <translation>%4 tablosunda ilişkili kayıtlar olduğundan %2 tablosunun kayıtları silinemez: ilişkide bilgi tutarlılığına zorlanıyor ve ilişkili kayıtlar art arda silinmiyor. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>The table name %2 contains &apos;]&apos;, which cannot be written as a bracketed name. Nothing was deleted.</source>
        <translation>%2 tablo adı &apos;]&apos; içeriyor; köşeli parantez içinde bir ad olarak yazılamaz. Hiçbir şey silinmedi.</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>Choose a database file and list its tables</source>
        <translation>Bir veritabanı dosyası seçip tablolarını listeler</translation>
    </message>
    <message>
        <source>The chosen database file</source>
        <translation>Seçilen veritabanı dosyası</translation>
    </message>
    <message>
        <source>The chosen table, which Dosya Boşalt empties</source>
        <translation>Seçilen tablo; Dosya Boşalt bu tabloyu boşaltır</translation>
    </message>
    <message>
        <source>The database&apos;s tables; choose one to see its fields and rows</source>
        <translation>Veritabanının tabloları; alanlarını ve satırlarını görmek için birini seçin</translation>
    </message>
    <message>
        <source>The chosen table&apos;s fields</source>
        <translation>Seçilen tablonun alanları</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Satırlar</translation>
    </message>
    <message>
        <source>The chosen table&apos;s rows; the arrow keys move between cells</source>
        <translation>Seçilen tablonun satırları; ok tuşları hücreler arasında gezinir</translation>
    </message>
    <message>
        <source>Delete every row of the chosen table</source>
        <translation>Seçilen tablonun bütün satırlarını siler</translation>
    </message>
</context>
</TS>
