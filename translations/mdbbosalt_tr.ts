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
    <message>
        <source>The disk is full: %1 could not be written.</source>
        <translation>Disk dolu: %1 yazılamadı.</translation>
    </message>
    <message>
        <source>The folder of %1 is read-only: the journal %4 that keeps the emptying safe cannot be created there. Nothing was deleted.</source>
        <translation>%1 dosyasının klasörü salt okunur: boşaltmayı güvenli kılan %4 günlük dosyası orada oluşturulamıyor. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>The database file is read-only.</source>
        <translation>Veritabanı dosyası salt okunur.</translation>
    </message>
    <message>
        <source>The database is protected by a password; this program opens only databases without one.</source>
        <translation>Veritabanı parolayla korunuyor; bu program yalnızca parolasız veritabanlarını açar.</translation>
    </message>
    <message>
        <source>There is not enough memory to work on the table %2 of %1.</source>
        <translation>%1 içindeki %2 tablosu üzerinde çalışmak için yeterli bellek yok.</translation>
    </message>
    <message>
        <source>There is not enough memory to work on %1.</source>
        <translation>%1 üzerinde çalışmak için yeterli bellek yok.</translation>
    </message>
    <message>
        <source>There is not enough memory.</source>
        <translation>Yeterli bellek yok.</translation>
    </message>
    <message>
        <source>The journal %4 of %1 could not be created, read or written; the details say why.</source>
        <translation>%1 için %4 günlük dosyası oluşturulamadı, okunamadı ya da yazılamadı; nedeni ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>%1 could not be read or written; the details say why.</source>
        <translation>%1 okunamadı ya da yazılamadı; nedeni ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>A file could not be read or written; the details say why.</source>
        <translation>Bir dosya okunamadı ya da yazılamadı; nedeni ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>The file is in use by another process.</source>
        <translation>Dosya başka bir işlem tarafından kullanılıyor.</translation>
    </message>
    <message>
        <source>The journal %4, left by an interrupted write of %1, cannot be played back, so the database was not opened; neither file was changed. The details say why and what to do.</source>
        <translation>%1 dosyasına yapılan ve yarıda kesilen bir yazma işleminden kalan %4 günlük dosyası uygulanamıyor; bu yüzden veritabanı açılmadı ve iki dosya da değiştirilmedi. Nedeni ve ne yapılması gerektiği ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>The database file %1 is damaged.</source>
        <translation>%1 veritabanı dosyası bozuk.</translation>
    </message>
    <message>
        <source>The database file is damaged.</source>
        <translation>Veritabanı dosyası bozuk.</translation>
    </message>
    <message>
        <source>The file system that holds %1 refuses file locks, so the file cannot be opened safely.</source>
        <translation>%1 dosyasının bulunduğu dosya sistemi dosya kilitlerini reddediyor; bu yüzden dosya güvenle açılamıyor.</translation>
    </message>
    <message>
        <source>The file system refuses file locks, so the file cannot be opened safely.</source>
        <translation>Dosya sistemi dosya kilitlerini reddediyor; bu yüzden dosya güvenle açılamıyor.</translation>
    </message>
    <message>
        <source>No permission to open the file.</source>
        <translation>Dosyayı açma izni yok.</translation>
    </message>
    <message>
        <source>In %1 the name %2 matches more than one table (%4 among them), which differ only in letter case.</source>
        <translation>%1 içinde %2 adı, yalnızca büyük-küçük harfle ayrılan birden çok tabloya uyuyor (%4 de bunlardan biri).</translation>
    </message>
    <message>
        <source>No table of %1 has been chosen: click a table in the list first.</source>
        <translation>%1 dosyasından bir tablo seçilmedi: önce listeden bir tablo seçin.</translation>
    </message>
    <message>
        <source>There is no table named %2.</source>
        <translation>%2 adında bir tablo yok.</translation>
    </message>
    <message>
        <source>No table has been chosen, or there is no table of that name.</source>
        <translation>Bir tablo seçilmedi ya da bu adda bir tablo yok.</translation>
    </message>
    <message>
        <source>The table name contains &apos;]&apos;, which cannot be written as a bracketed name. Nothing was deleted.</source>
        <translation>Tablo adı &apos;]&apos; içeriyor; köşeli parantez içinde bir ad olarak yazılamaz. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>The table %2 cannot be emptied: a bracket in its name cannot be written in the delete statement. Nothing was deleted.</source>
        <translation>%2 tablosu boşaltılamıyor: adındaki köşeli parantez silme deyiminde yazılamaz. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>This program runs only a statement that deletes every row of one table. Nothing was deleted.</source>
        <translation>Bu program yalnızca bir tablonun bütün satırlarını silen bir deyim çalıştırır. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>Rows of %2 are still referenced by rows of another table under an enforced relationship without cascade delete. Nothing was deleted.</source>
        <translation>Başka bir tabloda ilişkili kayıtlar olduğundan %2 tablosunun kayıtları silinemez: ilişkide bilgi tutarlılığına zorlanıyor ve ilişkili kayıtlar art arda silinmiyor. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>A relationship keeps these rows from being deleted; the details say why. Nothing was deleted.</source>
        <translation>Bir ilişki bu kayıtların silinmesini engelliyor; nedeni ayrıntılarda yazıyor. Hiçbir şey silinmedi.</translation>
    </message>
    <message>
        <source>This is not a table this program shows: it is a saved query, a linked table or a system table. The details say which.</source>
        <translation>Bu, programın gösterdiği türden bir tablo değil: kayıtlı bir sorgu, bağlı bir tablo ya da bir sistem tablosu. Hangisi olduğu ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>An argument is not valid; the details say which.</source>
        <translation>Bir bağımsız değişken geçersiz; hangisi olduğu ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>There is no current row.</source>
        <translation>Geçerli bir satır yok.</translation>
    </message>
    <message>
        <source>The record set has no field of that name; the details say which.</source>
        <translation>Kayıt kümesinde bu adda bir alan yok; hangisi olduğu ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>The connection or the record set is closed.</source>
        <translation>Bağlantı ya da kayıt kümesi kapalı.</translation>
    </message>
    <message>
        <source>The database provider is not supported; the details say which.</source>
        <translation>Veritabanı sağlayıcısı desteklenmiyor; hangisi olduğu ayrıntılarda yazıyor.</translation>
    </message>
    <message>
        <source>An internal error occurred; the details say what.</source>
        <translation>Bir iç hata oluştu; ne olduğu ayrıntılarda yazıyor.</translation>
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
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Klasör</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <comment>All other platforms</comment>
        <translation>Kısayol</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Sürücü</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Bilinmeyen</translation>
    </message>
</context>
<context>
    <name>GridModel</name>
    <message>
        <source>Another program is writing to the file; the row shows once it is done.</source>
        <translation>Başka bir program dosyaya yazıyor; satır, o bitince görünür.</translation>
    </message>
</context>
</TS>
