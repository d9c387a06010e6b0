<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CommandLine</name>
    <message>
        <source>Splits text files into numbered parts: every n lines, after every occurrence of a text (ignoring case), at blank lines, into parts of a size or a number of parts, or at lines that match a pattern. Every byte and line end is kept, and the input files are never changed. lattisaw-split does the same on the command line.</source>
        <translation>Teilt Textdateien in nummerierte Teile: alle n Zeilen, nach jedem Vorkommen eines Textes (ohne Unterschied zwischen Groß- und Kleinschreibung), an Leerzeilen, in Teile einer Größe oder eine Anzahl von Teilen, oder an Zeilen, die zu einem Muster passen. Jedes Byte und jedes Zeilenende bleibt erhalten, und die Eingabedateien werden nie verändert. lattisaw-split tut dasselbe auf der Kommandozeile.</translation>
    </message>
    <message>
        <source>Text files to put into the list of files to split; a folder adds every file in it and in the folders below it.</source>
        <translation>Textdateien für die Liste der zu teilenden Dateien; ein Ordner fügt jede Datei in ihm und in den Ordnern darunter hinzu.</translation>
    </message>
    <message>
        <source>[FILE...]</source>
        <translation>[DATEI...]</translation>
    </message>
    <message>
        <source>lattisaw: %1: no such file or folder</source>
        <translation>lattisaw: %1: Datei oder Ordner nicht gefunden</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
</context>
<context>
    <name>lattisaw::ErrorReport</name>
    <message>
        <source>at line </source>
        <translation>in Zeile </translation>
    </message>
    <message>
        <source>Please email screenshot of this message to </source>
        <translation>Bitte senden Sie ein Bildschirmfoto dieser Meldung per E-Mail an </translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>lattisaw::FileList</name>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Dateien hierher ziehen und ablegen. Doppelklick auf einen Eintrag entfernt ihn. Die Linie | nach rechts aus dem Fenster ziehen, um die ganzen Namen zu sehen.</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Open Containing Folder</source>
        <translation>Enthaltenden &amp;Ordner öffnen</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>&amp;Vorschau</translation>
    </message>
</context>
<context>
    <name>lattisaw::FileListPanel</name>
    <message>
        <source>The first lines of the current file, as the split reads them.</source>
        <translation>Die ersten Zeilen der aktuellen Datei, so wie die Teilung sie liest.</translation>
    </message>
    <message>
        <source>%1 is not there any more.</source>
        <translation>%1 ist nicht mehr da.</translation>
    </message>
    <message>
        <source>%1 cannot be looked at: %2.</source>
        <translation>%1 kann nicht angesehen werden: %2.</translation>
    </message>
    <message>
        <source>%1 is a folder, not a file.</source>
        <translation>%1 ist ein Ordner, keine Datei.</translation>
    </message>
    <message>
        <source>%1 is hidden, so it is not previewed.</source>
        <translation>%1 ist versteckt und wird daher nicht angezeigt.</translation>
    </message>
    <message>
        <source>&amp;Add Text File(s)</source>
        <translation>Textdatei(en) &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Add All Text File(s) In &amp;Folder</source>
        <translation>Ganzen &amp;Ordner hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>Liste &amp;leeren</translation>
    </message>
    <message>
        <source>Load Sa&amp;mple/Example Files</source>
        <translation>Beisp&amp;ieldateien laden</translation>
    </message>
    <message>
        <source>Input files</source>
        <translation>Eingabedateien</translation>
    </message>
    <message>
        <source>The text files to split, in the order they are split. Drop files or folders here; Delete removes the selected rows and Ctrl+Z puts them back.</source>
        <translation>Die zu teilenden Textdateien, in der Reihenfolge, in der sie geteilt werden. Dateien oder Ordner hier ablegen; Entf entfernt die ausgewählten Zeilen, Strg+Z holt sie zurück.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Text File(s)</source>
        <translation>Textdatei(en)</translation>
    </message>
    <message>
        <source>Preview (Click on added file above. This is how the file appears to this software.)</source>
        <translation>Vorschau (Klicken Sie oben auf eine hinzugefügte Datei. So sieht diese Software die Datei.)</translation>
    </message>
    <message>
        <source>Add File(s) - Use Ctrl &amp; Shift to select multiple files</source>
        <translation>Datei(en) hinzufügen - Mit Strg und Umschalt mehrere Dateien wählen</translation>
    </message>
    <message>
        <source>Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|</source>
        <translation>Textdateien (*.txt)|*.txt|HTML-Dateien (*.htm;*.html)|*.htm;*.html|Alle Dateien (*.*)|*.*|</translation>
    </message>
    <message>
        <source>CSV Files (*.csv)|*.csv|Log Files (*.log)|*.log|</source>
        <translation>CSV-Dateien (*.csv)|*.csv|Protokolldateien (*.log)|*.log|</translation>
    </message>
    <message>
        <source>Compressed Files (*.gz;*.zst;*.xz;*.bz2)|*.gz;*.zst;*.xz;*.bz2|</source>
        <translation>Komprimierte Dateien (*.gz;*.zst;*.xz;*.bz2)|*.gz;*.zst;*.xz;*.bz2|</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Sie haben zu viele Dateien zum Hinzufügen ausgewählt.<byte value="xd"/><byte value="xd"/>Bitte fügen Sie sie über die Schaltfläche &quot;Alle ... hinzufügen&quot; hinzu.</translation>
    </message>
    <message>
        <source>Enter file extension to load:<byte value="xd"/><byte value="xd"/>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>Dateiendung der zu ladenden Dateien eingeben:<byte value="xd"/><byte value="xd"/>(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte einen Ordner wählen:</translation>
    </message>
    <message>
        <source>No files in %1.</source>
        <translation>Keine Dateien in %1.</translation>
    </message>
    <message>
        <source>No .%1 files in %2.</source>
        <translation>Keine .%1-Dateien in %2.</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 ist leer.</translation>
    </message>
    <message>
        <source>Undo the Last Removal</source>
        <translation>Letztes Entfernen rückgängig machen</translation>
    </message>
    <message>
        <source>Redo the Last Removal</source>
        <translation>Letztes Entfernen wiederholen</translation>
    </message>
    <message>
        <source>ISO 8601</source>
        <translation>ISO 8601</translation>
    </message>
    <message>
        <source>syslog</source>
        <translation>Syslog</translation>
    </message>
    <message>
        <source>web server log</source>
        <translation>Webserver-Protokoll</translation>
    </message>
    <message>
        <source>seconds since 1970</source>
        <translation>Sekunden seit 1970</translation>
    </message>
    <message>
        <source>milliseconds since 1970</source>
        <translation>Millisekunden seit 1970</translation>
    </message>
    <message>
        <source>the time format</source>
        <translation>das Zeitformat</translation>
    </message>
    <message>
        <source>Time stamp of line %1 (%2): %3</source>
        <translation>Zeitstempel der Zeile %1 (%2): %3</translation>
    </message>
    <message numerus="yes">
        <source>No time stamp in the first %n line(s).</source>
        <translation>
            <numerusform>Kein Zeitstempel in der ersten Zeile.</numerusform>
            <numerusform>Kein Zeitstempel in den ersten %n Zeilen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>lattisaw::InputFileModel</name>
    <message>
        <source>Size: %1</source>
        <translation>Größe: %1</translation>
    </message>
    <message>
        <source>Text format: %1</source>
        <translation>Textformat: %1</translation>
    </message>
</context>
<context>
    <name>lattisaw::JoinRun</name>
    <message>
        <source>Checking the parts of %1</source>
        <translation>Die Teile von %1 werden geprüft</translation>
    </message>
    <message>
        <source>Checking %1</source>
        <translation>Prüfe %1</translation>
    </message>
    <message>
        <source>part %1 of %2</source>
        <translation>Teil %1 von %2</translation>
    </message>
    <message>
        <source>Stopped. Nothing was joined.</source>
        <translation>Angehalten. Es wurde nichts zusammengefügt.</translation>
    </message>
    <message>
        <source>The checksum list cannot be used, so nothing was joined:</source>
        <translation>Die Prüfsummenliste ist nicht verwendbar, daher wurde nichts zusammengefügt:</translation>
    </message>
    <message numerus="yes">
        <source>%n part(s) of %1 are damaged or missing, so nothing was joined:</source>
        <translation>
            <numerusform>%n Teil von %1 ist beschädigt oder fehlt, daher wurde nichts zusammengefügt:</numerusform>
            <numerusform>%n Teile von %1 sind beschädigt oder fehlen, daher wurde nichts zusammengefügt:</numerusform>
        </translation>
    </message>
    <message>
        <source>The parts of %1 are intact, but they cannot be joined back into the file: %2.</source>
        <translation>Die Teile von %1 sind unversehrt, lassen sich aber nicht wieder zur Datei zusammenfügen: %2.</translation>
    </message>
    <message>
        <source>The parts are intact, but they do not join into the file the list describes, so nothing was joined:</source>
        <translation>Die Teile sind unversehrt, ergeben zusammengefügt aber nicht die Datei, die die Liste beschreibt; daher wurde nichts zusammengefügt:</translation>
    </message>
    <message>
        <source>Join Parts - Save the Joined File As</source>
        <translation>Teile zusammenfügen - Zusammengefügte Datei speichern unter</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*|</source>
        <translation>Alle Dateien (*.*)|*.*|</translation>
    </message>
    <message>
        <source>Joining the parts into %1</source>
        <translation>Die Teile werden zu %1 zusammengefügt</translation>
    </message>
    <message>
        <source>Joining %1</source>
        <translation>Füge %1 an</translation>
    </message>
    <message>
        <source>Stopped. Nothing was joined, and no file was written.</source>
        <translation>Angehalten. Es wurde nichts zusammengefügt und keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>The parts were not joined:</source>
        <translation>Die Teile wurden nicht zusammengefügt:</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message numerus="yes">
        <source>%1 was joined from %n part(s): %2, its SHA-256 as the checksum list gives it.</source>
        <translation>
            <numerusform>%1 wurde aus %n Teil zusammengefügt: %2, mit der SHA-256-Prüfsumme laut Prüfsummenliste.</numerusform>
            <numerusform>%1 wurde aus %n Teilen zusammengefügt: %2, mit der SHA-256-Prüfsumme laut Prüfsummenliste.</numerusform>
        </translation>
    </message>
    <message>
        <source>In %1.</source>
        <translation>In %1.</translation>
    </message>
    <message>
        <source>%1: missing</source>
        <translation>%1: fehlt</translation>
    </message>
    <message>
        <source>%1: changed (its SHA-256 is not the one in the list)</source>
        <translation>%1: verändert (die SHA-256-Prüfsumme ist nicht die der Liste)</translation>
    </message>
    <message>
        <source>%1: cannot be read: %2</source>
        <translation>%1: kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>lattisaw::MainWindow</name>
    <message>
        <source>&amp;Start Splitting</source>
        <translation>Teilen st&amp;arten</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>%1: not a pointer image.</source>
        <translation>%1: kein Mauszeigerbild.</translation>
    </message>
    <message>
        <source>Lattisaw</source>
        <translation>Lattisaw</translation>
    </message>
    <message>
        <source>A split is running. Stop it and quit?</source>
        <translation>Eine Teilung läuft. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Add files to list.</source>
        <translation>Dateien zur Liste hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: no file manager answered.</source>
        <translation>Der Ordner %1 konnte nicht geöffnet werden: Kein Dateimanager hat geantwortet.</translation>
    </message>
    <message>
        <source>No files in the list</source>
        <translation>Keine Dateien in der Liste</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) in the list</source>
        <translation>
            <numerusform>%n Datei in der Liste</numerusform>
            <numerusform>%n Dateien in der Liste</numerusform>
        </translation>
    </message>
    <message>
        <source>The desktop folder could not be found.</source>
        <translation>Der Schreibtischordner wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>&amp;Join Parts…</source>
        <translation>Zusammenf&amp;ügen…</translation>
    </message>
    <message>
        <source>Parts are being joined. Stop and quit?</source>
        <translation>Teile werden zusammengefügt. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Join Parts - Choose a Checksum List</source>
        <translation>Teile zusammenfügen - Prüfsummenliste wählen</translation>
    </message>
    <message>
        <source>Checksum Lists (*.sha256)|*.sha256|All Files (*.*)|*.*|</source>
        <translation>Prüfsummenlisten (*.sha256)|*.sha256|Alle Dateien (*.*)|*.*|</translation>
    </message>
    <message>
        <source>Stop &amp;Joining</source>
        <translation>Zusammenf&amp;ügen abbrechen</translation>
    </message>
    <message>
        <source>Pla&amp;n the Parts…</source>
        <translation>Teile &amp;planen…</translation>
    </message>
    <message>
        <source>Shows how many parts each file gives, with their sizes and lines, without writing anything.</source>
        <translation>Zeigt, wie viele Teile jede Datei ergibt, mit ihren Größen und Zeilen, ohne etwas zu schreiben.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <source>The checks before the run were stopped; nothing was split.</source>
        <translation>Die Prüfungen vor dem Lauf wurden angehalten; nichts wurde geteilt.</translation>
    </message>
</context>
<context>
    <name>lattisaw::MoreOptionsDialog</name>
    <message>
        <source>More Split Options</source>
        <translation>Weitere Teilungsoptionen</translation>
    </message>
    <message>
        <source>At most this many &amp;lines in a part or file:</source>
        <translation>Höchstens so viele &amp;Zeilen je Teil oder Datei:</translation>
    </message>
    <message>
        <source>At most this &amp;size in a part or file:</source>
        <translation>Höchstens diese &amp;Größe je Teil oder Datei:</translation>
    </message>
    <message>
        <source>a size, e.g. 500K, 10M or 1G</source>
        <translation>eine Größe, z. B. 500K, 10M oder 1G</translation>
    </message>
    <message>
        <source>Measure the size &amp;after compression (each compressed file at most that size)</source>
        <translation>Größe &amp;nach der Komprimierung messen (jede komprimierte Datei höchstens so groß)</translation>
    </message>
    <message>
        <source>Put the lines of each value into one of this many files (&amp;buckets):</source>
        <translation>Die Zeilen jedes Werts in eine von so vielen Dateien legen (&amp;Buckets):</translation>
    </message>
    <message>
        <source>in every part</source>
        <translation>in jedem Teil</translation>
    </message>
    <message>
        <source>in the first part only</source>
        <translation>nur im ersten Teil</translation>
    </message>
    <message>
        <source>in no part</source>
        <translation>in keinem Teil</translation>
    </message>
    <message>
        <source>Byte-order &amp;mark:</source>
        <translation>Byte-Reihenfolge-&amp;Markierung:</translation>
    </message>
    <message>
        <source>Most lines</source>
        <translation>Höchstzahl an Zeilen</translation>
    </message>
    <message>
        <source>A part, or a value&apos;s file, ends before it would hold more lines; with a size as well, at whichever comes first.</source>
        <translation>Ein Teil oder die Datei eines Werts endet, bevor er mehr Zeilen hätte; mit einer Größe dazu an der Grenze, die zuerst erreicht ist.</translation>
    </message>
    <message>
        <source>Largest size</source>
        <translation>Höchstgröße</translation>
    </message>
    <message>
        <source>A part, or a value&apos;s file, ends before it would hold more bytes, mark and header included.</source>
        <translation>Ein Teil oder die Datei eines Werts endet, bevor er mehr Bytes hätte, Markierung und Kopf eingerechnet.</translation>
    </message>
    <message>
        <source>With parts of a size and compressed parts: the size counts each compressed file&apos;s bytes, and every part but the last holds at least 90 % of it.</source>
        <translation>Bei Teilen fester Größe und komprimierten Teilen: Die Größe zählt die Bytes jeder komprimierten Datei, und jeder Teil außer dem letzten hat mindestens 90 % davon.</translation>
    </message>
    <message>
        <source>Number of buckets</source>
        <translation>Anzahl der Buckets</translation>
    </message>
    <message>
        <source>Every value&apos;s lines go into the same one of this many files, chosen by a hash of the value that is the same on every computer; all of the files are written.</source>
        <translation>Die Zeilen jedes Werts kommen in dieselbe von so vielen Dateien, gewählt nach einem Hash des Werts, der auf jedem Rechner gleich ist; alle Dateien werden geschrieben.</translation>
    </message>
    <message>
        <source>Byte-order mark</source>
        <translation>Byte-Reihenfolge-Markierung</translation>
    </message>
    <message>
        <source>Where the file&apos;s byte-order mark goes: at the top of every part, of the first part only, or of none.</source>
        <translation>Wohin die Byte-Reihenfolge-Markierung der Datei kommt: an den Anfang jedes Teils, nur des ersten Teils oder keines Teils.</translation>
    </message>
    <message>
        <source>These go with the rule chosen in the window. What cannot go with it is greyed out; point at it to see why.</source>
        <translation>Sie gelten zusammen mit der im Fenster gewählten Regel. Was nicht zu ihr passt, ist ausgegraut; zeigen Sie darauf, um zu sehen, warum.</translation>
    </message>
    <message>
        <source>at most %1 lines</source>
        <translation>höchstens %1 Zeilen</translation>
    </message>
    <message>
        <source>at most %1</source>
        <translation>höchstens %1</translation>
    </message>
    <message>
        <source>size after compression</source>
        <translation>Größe nach Komprimierung</translation>
    </message>
    <message>
        <source>%1 buckets</source>
        <translation>%1 Buckets</translation>
    </message>
    <message>
        <source>mark %1</source>
        <translation>Markierung %1</translation>
    </message>
    <message>
        <source>e.g. {stem}-{n}.{ext}, or k={key}/part-{n}.csv</source>
        <translation>z. B. {stem}-{n}.{ext} oder k={key}/part-{n}.csv</translation>
    </message>
    <message>
        <source>Name &amp;template:</source>
        <translation>Namens&amp;vorlage:</translation>
    </message>
    <message>
        <source>Name template</source>
        <translation>Namensvorlage</translation>
    </message>
    <message>
        <source>Names every file: {stem} is the file&apos;s name without its extension, {ext} its extension, {n} the part&apos;s number and {key} the value; a / makes folders below the output folder.</source>
        <translation>Benennt jede Datei: {stem} ist der Name der Datei ohne Endung, {ext} ihre Endung, {n} die Nummer des Teils und {key} der Wert; ein / legt Ordner unter dem Ausgabeordner an.</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>files named %1</source>
        <translation>Dateien benannt nach %1</translation>
    </message>
</context>
<context>
    <name>lattisaw::OutputOptionsPanel</name>
    <message>
        <source>Save Option</source>
        <translation>Speicheroption</translation>
    </message>
    <message>
        <source>Save results to this fol&amp;der:</source>
        <translation>Ergebnisse in diesem Or&amp;dner speichern:</translation>
    </message>
    <message>
        <source>Save results in folder of ori&amp;ginal file</source>
        <translation>Ergebnisse im Ordner der Ori&amp;ginaldatei speichern</translation>
    </message>
    <message>
        <source>&amp;...</source>
        <translation>&amp;...</translation>
    </message>
    <message>
        <source>Ou&amp;tput Options</source>
        <translation>A&amp;usgabeoptionen</translation>
    </message>
    <message>
        <source>the file&apos;s own name</source>
        <translation>der eigene Name der Datei</translation>
    </message>
    <message>
        <source>&amp;Keep the subfolders of added folders</source>
        <translation>Unterordner hinzugefügter Ordner &amp;beibehalten</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Write a checksum list of the parts (.sha&amp;256)</source>
        <translation>&amp;Jeweils eine Prüfsummenliste der Teile schreiben (.sha256)</translation>
    </message>
    <message>
        <source>D&amp;igits:</source>
        <translation>Zi&amp;ffern:</translation>
    </message>
    <message>
        <source>First n&amp;umber:</source>
        <translation>Erste Nu&amp;mmer:</translation>
    </message>
    <message>
        <source>Prefi&amp;x:</source>
        <translation>Präfi&amp;x:</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>The folder the parts are written to. A path that does not start at the root is taken from your home folder.</source>
        <translation>Der Ordner, in den die Teile geschrieben werden. Ein Pfad, der nicht an der Wurzel beginnt, gilt ab Ihrem Persönlichen Ordner.</translation>
    </message>
    <message>
        <source>Digits in part numbers</source>
        <translation>Ziffern der Teilnummern</translation>
    </message>
    <message>
        <source>Part numbers have at least this many digits, 1 to 9.</source>
        <translation>Teilnummern haben mindestens so viele Ziffern, 1 bis 9.</translation>
    </message>
    <message>
        <source>First part number</source>
        <translation>Nummer des ersten Teils</translation>
    </message>
    <message>
        <source>The number of each file&apos;s first part.</source>
        <translation>Die Nummer des ersten Teils jeder Datei.</translation>
    </message>
    <message>
        <source>Part name prefix</source>
        <translation>Präfix der Teilnamen</translation>
    </message>
    <message>
        <source>Names the parts PREFIX-0001 and so on instead of after the file; for one file only.</source>
        <translation>Benennt die Teile PRÄFIX-0001 und so weiter statt nach der Datei; nur für eine Datei.</translation>
    </message>
    <message>
        <source>Compress parts</source>
        <translation>Teile komprimieren</translation>
    </message>
    <message>
        <source>Each part is written as a compressed file that gzip, zstd or xz reads back to the part; the name gets the format&apos;s suffix.</source>
        <translation>Jeder Teil wird als komprimierte Datei geschrieben, die gzip, zstd oder xz wieder zum Teil entpacken; der Name erhält die Endung des Formats.</translation>
    </message>
    <message>
        <source>The parts of a file from an added folder go into the same subfolder below the output folder as the file has below the added folder, so a folder tree splits into a tree.</source>
        <translation>Die Teile einer Datei aus einem hinzugefügten Ordner kommen in denselben Unterordner unter dem Ausgabeordner, den die Datei unter dem hinzugefügten Ordner hat; so wird ein Ordnerbaum in einen Baum geteilt.</translation>
    </message>
    <message>
        <source>Choose the output folder</source>
        <translation>Den Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte einen Ordner wählen:</translation>
    </message>
    <message>
        <source>No output folder is given. Type one, or choose one with &quot;...&quot;.</source>
        <translation>Es ist kein Ausgabeordner angegeben. Geben Sie einen ein oder wählen Sie einen mit &quot;...&quot;.</translation>
    </message>
    <message numerus="yes">
        <source>A name prefix names the parts of one file only: the %n files of the list would give parts of the same names. Empty the prefix field, or split one file.</source>
        <translation>
            <numerusform>Ein Präfix benennt die Teile nur einer Datei: Die %n Datei der Liste ergäbe Teile gleicher Namen. Leeren Sie das Präfixfeld oder teilen Sie eine Datei.</numerusform>
            <numerusform>Ein Präfix benennt die Teile nur einer Datei: Die %n Dateien der Liste ergäben Teile gleicher Namen. Leeren Sie das Präfixfeld oder teilen Sie eine Datei.</numerusform>
        </translation>
    </message>
    <message>
        <source>Most files:</source>
        <translation>Max. Dateien:</translation>
    </message>
    <message>
        <source>Compress (gz, &amp;zst, xz):</source>
        <translation>&amp;Komprimieren:</translation>
    </message>
    <message>
        <source>Most files for each file</source>
        <translation>Höchstzahl der Dateien je Datei</translation>
    </message>
    <message>
        <source>A file for each value writes at most this many files for each file it splits; a value past them fails that file, and none of its files is kept.</source>
        <translation>Eine Datei für jeden Wert schreibt höchstens so viele Dateien für jede Datei, die sie teilt; ein Wert darüber hinaus lässt diese Datei scheitern, und keine ihrer Dateien bleibt.</translation>
    </message>
    <message>
        <source>digits: %1</source>
        <translation>Ziffern: %1</translation>
    </message>
    <message>
        <source>first number: %1</source>
        <translation>erste Nummer: %1</translation>
    </message>
    <message>
        <source>most files: %1</source>
        <translation>max. Dateien: %1</translation>
    </message>
    <message>
        <source>prefix: %1</source>
        <translation>Präfix: %1</translation>
    </message>
    <message>
        <source>compressed: %1</source>
        <translation>komprimiert: %1</translation>
    </message>
    <message>
        <source>subfolders kept</source>
        <translation>Unterordner beibehalten</translation>
    </message>
    <message>
        <source>checksum list</source>
        <translation>Prüfsummenliste</translation>
    </message>
    <message>
        <source>In effect: %1</source>
        <translation>Wirksam: %1</translation>
    </message>
</context>
<context>
    <name>lattisaw::PlanDialog</name>
    <message>
        <source>Plan of the Parts</source>
        <translation>Plan der Teile</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Parts</source>
        <translation>Teile</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Smallest part</source>
        <translation>Kleinster Teil</translation>
    </message>
    <message>
        <source>Largest part</source>
        <translation>Größter Teil</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Hinweise</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Checking the files…</source>
        <translation>Die Dateien werden geprüft…</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Not split: %1</source>
        <translation>Nicht geteilt: %1</translation>
    </message>
    <message>
        <source>First part: %1</source>
        <translation>Erster Teil: %1</translation>
    </message>
    <message numerus="yes">
        <source>Total: %n file(s)</source>
        <translation>
            <numerusform>Gesamt: %n Datei</numerusform>
            <numerusform>Gesamt: %n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 part(s), %2 line(s), %3.</source>
        <translation>%1 Teil(e), %2 Zeile(n), %3.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) would not be split.</source>
        <translation>
            <numerusform>%n Datei würde nicht geteilt.</numerusform>
            <numerusform>%n Dateien würden nicht geteilt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped: the plan covers the first %n file(s).</source>
        <translation>
            <numerusform>Angehalten: Der Plan umfasst die erste Datei.</numerusform>
            <numerusform>Angehalten: Der Plan umfasst die ersten %n Dateien.</numerusform>
        </translation>
    </message>
    <message>
        <source>Planned. Nothing was written.</source>
        <translation>Geplant. Nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist yet; splitting offers to create it.</source>
        <translation>Der Ordner %1 existiert noch nicht; das Teilen bietet an, ihn anzulegen.</translation>
    </message>
    <message>
        <source>Parts of an earlier run are already there: %1 file(s) for %2 of the file(s) to split, such as %3.</source>
        <translation>Teile eines früheren Laufs sind schon vorhanden: %1 Datei(en) für %2 der zu teilenden Datei(en), etwa %3.</translation>
    </message>
    <message numerus="yes">
        <source>numbers up to %1, past %n digit(s)</source>
        <translation>
            <numerusform>Nummern bis %1, über %n Ziffer hinaus</numerusform>
            <numerusform>Nummern bis %1, über %n Ziffern hinaus</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Part numbers would go past %n digit(s) (up to %1), so sorting the parts by name would not give their order. To keep it, choose %2 digits under Output Options.</source>
        <translation>
            <numerusform>Die Teilnummern gingen über %n Ziffer hinaus (bis %1); nach Namen sortiert kämen die Teile dann nicht in ihrer Reihenfolge. Damit sie erhalten bleibt, wählen Sie unter Ausgabeoptionen %2 Ziffern.</numerusform>
            <numerusform>Die Teilnummern gingen über %n Ziffern hinaus (bis %1); nach Namen sortiert kämen die Teile dann nicht in ihrer Reihenfolge. Damit sie erhalten bleibt, wählen Sie unter Ausgabeoptionen %2 Ziffern.</numerusform>
        </translation>
    </message>
    <message>
        <source>For each file: the parts splitting it would write, their lines and sizes; open a file&apos;s row for each of its parts.</source>
        <translation>Für jede Datei: die Teile, die das Teilen schreiben würde, ihre Zeilen und Größen; öffnen Sie die Zeile einer Datei für jeden ihrer Teile.</translation>
    </message>
    <message>
        <source>Compressed</source>
        <translation>Komprimiert</translation>
    </message>
    <message>
        <source>Key: %1</source>
        <translation>Schlüssel: %1</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more part(s)</source>
        <translation>
            <numerusform>… und %n weiterer Teil</numerusform>
            <numerusform>… und %n weitere Teile</numerusform>
        </translation>
    </message>
    <message>
        <source>Compressed: %1.</source>
        <translation>Komprimiert: %1.</translation>
    </message>
</context>
<context>
    <name>lattisaw::RuleOptionsPanel</name>
    <message>
        <source>Split Options</source>
        <translation>Teilungsoptionen</translation>
    </message>
    <message>
        <source>Split every n &amp;lines (where n is a number):</source>
        <translation>Alle n &amp;Zeilen teilen (n ist eine Zahl):</translation>
    </message>
    <message>
        <source>Split at every &amp;occurrence of this or these characters</source>
        <translation>An jedem &amp;Vorkommen dieser Zeichen teilen</translation>
    </message>
    <message>
        <source>Split at every &amp;blank line</source>
        <translation>An jeder L&amp;eerzeile teilen</translation>
    </message>
    <message>
        <source>Every n b&amp;ytes, whole lines</source>
        <translation>Alle n B&amp;ytes, ganze Zeilen</translation>
    </message>
    <message>
        <source>a size, e.g. 500K, 10M or 1G</source>
        <translation>eine Größe, z. B. 500K, 10M oder 1G</translation>
    </message>
    <message>
        <source>Into n &amp;parts</source>
        <translation>In n &amp;Teile</translation>
    </message>
    <message>
        <source>New part at each line matc&amp;hing</source>
        <translation>Neuer Teil an jeder Zeile pas&amp;send zu</translation>
    </message>
    <message>
        <source>a regular expression, e.g. ^Chapter</source>
        <translation>ein regulärer Ausdruck, z. B. ^Kapitel</translation>
    </message>
    <message>
        <source>A file for each &amp;value of</source>
        <translation>Eine Datei für jeden Wert vo&amp;n</translation>
    </message>
    <message>
        <source>field n</source>
        <translation>Feld n</translation>
    </message>
    <message>
        <source>what this pattern captures</source>
        <translation>was dieses Muster erfasst</translation>
    </message>
    <message>
        <source>&amp;Repeat the first n line(s) in every part</source>
        <translation>Die ersten n Zeile(n) in jedem Teil &amp;wiederholen</translation>
    </message>
    <message>
        <source>Records are CSV (keep line breaks inside &amp;quotes)</source>
        <translation>&amp;CSV-Datensätze (Umbruch in „…“ bleibt)</translation>
    </message>
    <message>
        <source>Number of lines</source>
        <translation>Anzahl der Zeilen</translation>
    </message>
    <message>
        <source>A new part every this many lines.</source>
        <translation>Ein neuer Teil nach jeweils so vielen Zeilen.</translation>
    </message>
    <message>
        <source>Text to split at</source>
        <translation>Text, an dem geteilt wird</translation>
    </message>
    <message>
        <source>A part ends after every occurrence of this text, in any letter case.</source>
        <translation>Ein Teil endet nach jedem Vorkommen dieses Textes, in beliebiger Groß- und Kleinschreibung.</translation>
    </message>
    <message>
        <source>Part size</source>
        <translation>Teilgröße</translation>
    </message>
    <message>
        <source>The most bytes a part holds, whole lines only: a number with K, M or G.</source>
        <translation>Die meisten Bytes, die ein Teil hält, nur ganze Zeilen: eine Zahl mit K, M oder G.</translation>
    </message>
    <message>
        <source>Number of parts</source>
        <translation>Anzahl der Teile</translation>
    </message>
    <message>
        <source>The file is cut into this many parts of nearly equal size.</source>
        <translation>Die Datei wird in so viele Teile nahezu gleicher Größe geteilt.</translation>
    </message>
    <message>
        <source>Line pattern</source>
        <translation>Zeilenmuster</translation>
    </message>
    <message>
        <source>Each line that matches this regular expression begins a new part.</source>
        <translation>Jede Zeile, die zu diesem regulären Ausdruck passt, beginnt einen neuen Teil.</translation>
    </message>
    <message>
        <source>Key source</source>
        <translation>Herkunft des Schlüssels</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Number of header lines</source>
        <translation>Anzahl der Kopfzeilen</translation>
    </message>
    <message>
        <source>These first lines are repeated at the top of every part.</source>
        <translation>Diese ersten Zeilen werden am Anfang jedes Teils wiederholt.</translation>
    </message>
    <message>
        <source>Field delimiter</source>
        <translation>Feldtrennzeichen</translation>
    </message>
    <message>
        <source>The character between the fields of a CSV record: a comma, a semicolon, tab, a bar or another.</source>
        <translation>Das Zeichen zwischen den Feldern eines CSV-Datensatzes: Komma, Semikolon, Tabulator, senkrechter Strich oder ein anderes.</translation>
    </message>
    <message>
        <source>a field number, e.g. 3</source>
        <translation>eine Feldnummer, z. B. 3</translation>
    </message>
    <message>
        <source>a regular expression, e.g. ^(\d{4}-\d\d-\d\d)</source>
        <translation>ein regulärer Ausdruck, z. B. ^(\d{4}-\d\d-\d\d)</translation>
    </message>
    <message>
        <source>More split options</source>
        <translation>Weitere Teilungsoptionen</translation>
    </message>
    <message>
        <source>tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>hour of the time stamp</source>
        <translation>Stunde des Zeitstempels</translation>
    </message>
    <message>
        <source>day of the time stamp</source>
        <translation>Tag des Zeitstempels</translation>
    </message>
    <message>
        <source>week of the time stamp</source>
        <translation>Woche des Zeitstempels</translation>
    </message>
    <message>
        <source>n minutes of the time stamp</source>
        <translation>n Min. des Zeitstempels</translation>
    </message>
    <message>
        <source>Where each line&apos;s key comes from: a field, what a pattern captures, or the span of its time stamp (in UTC, a week from Monday; a line without one goes with the line before it).</source>
        <translation>Woher der Schlüssel jeder Zeile kommt: aus einem Feld, aus dem, was ein Muster erfasst, oder aus dem Zeitabschnitt ihres Zeitstempels (in UTC, eine Woche ab Montag; eine Zeile ohne Zeitstempel kommt zur Zeile davor).</translation>
    </message>
    <message>
        <source>The field number (from 1), the regular expression whose match, or first group, is each line&apos;s key, or the number of minutes of each span (they restart at midnight). Each key gets a file of its own.</source>
        <translation>Die Feldnummer (ab 1), der reguläre Ausdruck, dessen Treffer oder erste Gruppe der Schlüssel jeder Zeile ist, oder die Zahl der Minuten jedes Abschnitts (sie beginnen um Mitternacht neu). Jeder Schlüssel bekommt eine eigene Datei.</translation>
    </message>
    <message>
        <source>n, e.g. 15</source>
        <translation>n, z. B. 15</translation>
    </message>
    <message>
        <source>Time &amp;window…</source>
        <translation>Zeitraum w&amp;ählen…</translation>
    </message>
    <message>
        <source>Time &amp;window: from %1…</source>
        <translation>Zeitraum ab %1 &amp;ändern…</translation>
    </message>
    <message>
        <source>Time &amp;window: until %1…</source>
        <translation>Zeitraum bis %1 &amp;ändern…</translation>
    </message>
    <message>
        <source>Time &amp;window: %1–%2…</source>
        <translation>Zeitraum %1–%2 &amp;ändern…</translation>
    </message>
    <message>
        <source>Split only the lines between two times.</source>
        <translation>Nur die Zeilen zwischen zwei Zeitpunkten teilen.</translation>
    </message>
    <message>
        <source>Only the lines from %1 on are split.</source>
        <translation>Nur die Zeilen ab %1 werden geteilt.</translation>
    </message>
    <message>
        <source>Only the lines before %1 are split.</source>
        <translation>Nur die Zeilen vor %1 werden geteilt.</translation>
    </message>
    <message>
        <source>Only the lines from %1 until %2 are split.</source>
        <translation>Nur die Zeilen von %1 bis %2 werden geteilt.</translation>
    </message>
    <message>
        <source>Delimiter:</source>
        <translation>Trennzeichen:</translation>
    </message>
    <message>
        <source>Mor&amp;e…</source>
        <translation>Meh&amp;r…</translation>
    </message>
    <message numerus="yes">
        <source>Mor&amp;e (%n set)…</source>
        <translation>
            <numerusform>Meh&amp;r (%n)…</numerusform>
            <numerusform>Meh&amp;r (%n)…</numerusform>
        </translation>
    </message>
    <message>
        <source>Limits beside the rule, buckets, the byte-order mark and a template for the names</source>
        <translation>Grenzen neben der Regel, Buckets, die Byte-Reihenfolge-Markierung und eine Vorlage für die Namen</translation>
    </message>
</context>
<context>
    <name>lattisaw::RunCheck</name>
    <message>
        <source>%1 is a file, not a folder. Please select another folder.</source>
        <translation>%1 ist eine Datei, kein Ordner. Bitte einen anderen Ordner wählen.</translation>
    </message>
    <message>
        <source>%1 is not a folder. Please select another folder.</source>
        <translation>%1 ist kein Ordner. Bitte einen anderen Ordner wählen.</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be used: %2. Please select another folder.</source>
        <translation>Der Ausgabeordner %1 kann nicht verwendet werden: %2. Bitte einen anderen Ordner wählen.</translation>
    </message>
    <message>
        <source>Checking file %1 of %2</source>
        <translation>Datei %1 von %2 wird geprüft</translation>
    </message>
    <message numerus="yes">
        <source>Parts cannot be written in %1: %2 (%n file(s) not split)</source>
        <translation>
            <numerusform>In %1 können keine Teile geschrieben werden: %2 (%n Datei nicht geteilt)</numerusform>
            <numerusform>In %1 können keine Teile geschrieben werden: %2 (%n Dateien nicht geteilt)</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>Planning file %1 of %2: %3</source>
        <translation>Datei %1 von %2 wird geplant: %3</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created: %2 is a symbolic link to %3, which does not exist.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2 ist eine symbolische Verknüpfung auf %3, das es nicht gibt.</translation>
    </message>
    <message>
        <source>%1 is listed twice; it was split once.</source>
        <translation>%1 steht zweimal in der Liste; sie wurde einmal geteilt.</translation>
    </message>
    <message>
        <source>%1 is listed %2 times; it was split once.</source>
        <translation>%1 steht %2-mal in der Liste; sie wurde einmal geteilt.</translation>
    </message>
</context>
<context>
    <name>lattisaw::RunQuestions</name>
    <message>
        <source>Split the other file(s)?</source>
        <translation>Die anderen Datei(en) teilen?</translation>
    </message>
    <message>
        <source>The folder %1 does not exist. Create it?</source>
        <translation>Der Ordner %1 existiert nicht. Anlegen?</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Der Ordner existiert nicht. Bitte einen anderen Ordner wählen.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created: %2.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2.</translation>
    </message>
    <message>
        <source>Remove Them</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Keep Them</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Parts of an earlier run are already there: %1 file(s) for %2 of the file(s) to split, such as %3.

This run replaces the parts it writes again. Parts it does not write again would stay beside the new ones. Remove those after each file is split?</source>
        <translation>Teile eines früheren Laufs sind schon vorhanden: %1 Datei(en) für %2 der zu teilenden Datei(en), etwa %3.

Dieser Lauf ersetzt die Teile, die er wieder schreibt. Teile, die er nicht wieder schreibt, blieben neben den neuen. Diese nach dem Teilen jeder Datei entfernen?</translation>
    </message>
</context>
<context>
    <name>lattisaw::SettingsStore</name>
    <message>
        <source>The settings could not be saved to %1.</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Type mismatch: &quot;%1&quot; is not a truth value.</source>
        <translation>Typen passen nicht: &quot;%1&quot; ist kein Wahrheitswert.</translation>
    </message>
</context>
<context>
    <name>lattisaw::SplitRun</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>%1 of %2 file(s) split into %3 part(s).</source>
        <translation>%1 von %2 Datei(en) in %3 Teil(e) geteilt.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <source>Stopped in file %1 of %2, %3, after %4 part(s) in all; %5 file(s) were split before it.</source>
        <translation>Angehalten in Datei %1 von %2, %3, nach insgesamt %4 Teil(en); %5 Datei(en) wurden davor geteilt.</translation>
    </message>
    <message>
        <source>Stopped in file 1 of %1, %2, after %3 part(s).</source>
        <translation>Angehalten in Datei 1 von %1, %2, nach %3 Teil(en).</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 file(s), with %3 part(s) written.</source>
        <translation>Angehalten nach %1 von %2 Datei(en), mit %3 geschriebenen Teil(en).</translation>
    </message>
    <message>
        <source>The last part, %1, is incomplete: it ends in the middle of a line.</source>
        <translation>Der letzte Teil, %1, ist unvollständig: Er endet mitten in einer Zeile.</translation>
    </message>
    <message>
        <source>The last part, %1, is complete.</source>
        <translation>Der letzte Teil, %1, ist vollständig.</translation>
    </message>
    <message>
        <source>The last part, %1, ends at a line end but may be shorter than the rule asks.</source>
        <translation>Der letzte Teil, %1, endet an einem Zeilenende, kann aber kürzer sein, als die Regel verlangt.</translation>
    </message>
    <message>
        <source>The last part, %1, ends within a line not read to its end: it was given a line end.</source>
        <translation>Der letzte Teil, %1, endet in einer Zeile, die nicht bis zu ihrem Ende gelesen wurde: Er hat ein Zeilenende erhalten.</translation>
    </message>
    <message numerus="yes">
        <source>%n later part(s), held until the end of their line was read, were left out.</source>
        <translation>
            <numerusform>%n späterer Teil, zurückgehalten bis zum Ende seiner Zeile, wurde ausgelassen.</numerusform>
            <numerusform>%n spätere Teile, zurückgehalten bis zum Ende ihrer Zeile, wurden ausgelassen.</numerusform>
        </translation>
    </message>
    <message>
        <source>The parts written so far are kept.</source>
        <translation>Die bisher geschriebenen Teile bleiben erhalten.</translation>
    </message>
    <message>
        <source>%1 read, %2 written in %3.</source>
        <translation>%1 gelesen, %2 geschrieben in %3.</translation>
    </message>
    <message>
        <source>%1 part(s) of an earlier run removed.</source>
        <translation>%1 Teil(e) eines früheren Laufs entfernt.</translation>
    </message>
    <message>
        <source>%1 file(s) could not be split.</source>
        <translation>%1 Datei(en) konnten nicht geteilt werden.</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <source>Not split: %1</source>
        <translation>Nicht geteilt: %1</translation>
    </message>
    <message>
        <source>file %1 of %2, %3 part(s)</source>
        <translation>Datei %1 von %2, %3 Teil(e)</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>In Arbeit: </translation>
    </message>
    <message>
        <source>Please wait.. processing file %1 of %2.. %3</source>
        <translation>Bitte warten.. Datei %1 von %2 in Arbeit.. %3</translation>
    </message>
    <message>
        <source>Processing file </source>
        <translation>Datei in Arbeit: </translation>
    </message>
    <message>
        <source>Processing string %1 in file %2</source>
        <translation>Zeile %1 in Datei %2 in Arbeit</translation>
    </message>
    <message>
        <source>Not removed: %1</source>
        <translation>Nicht entfernt: %1</translation>
    </message>
    <message>
        <source>%1 part(s) of an earlier run remain beside the new ones, such as %2.</source>
        <translation>%1 Teil(e) eines früheren Laufs bleiben neben den neuen, etwa %2.</translation>
    </message>
    <message numerus="yes">
        <source>Part numbers went past %n digit(s) (up to %1), so sorting the parts by name no longer gives their order. To keep it, split again with %2 digits (Output Options).</source>
        <translation>
            <numerusform>Die Teilnummern gingen über %n Ziffer hinaus (bis %1); nach Namen sortiert kommen die Teile nicht mehr in ihrer Reihenfolge. Damit sie erhalten bleibt, teilen Sie erneut mit %2 Ziffern (Ausgabeoptionen).</numerusform>
            <numerusform>Die Teilnummern gingen über %n Ziffern hinaus (bis %1); nach Namen sortiert kommen die Teile nicht mehr in ihrer Reihenfolge. Damit sie erhalten bleibt, teilen Sie erneut mit %2 Ziffern (Ausgabeoptionen).</numerusform>
        </translation>
    </message>
    <message>
        <source>Kept, as a part would not replace it either: %1</source>
        <translation>Behalten, da auch ein Teil sie nicht ersetzen würde: %1</translation>
    </message>
    <message numerus="yes">
        <source>A checksum list of the parts was written for %n file(s).</source>
        <translation>
            <numerusform>Für %n Datei wurde eine Prüfsummenliste der Teile geschrieben.</numerusform>
            <numerusform>Für %n Dateien wurde je eine Prüfsummenliste der Teile geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>A checksum list of the parts also keeps the order for joining them.</source>
        <translation>Auch eine Prüfsummenliste der Teile hält die Reihenfolge für das Zusammenfügen fest.</translation>
    </message>
    <message>
        <source>%1 of %2 file(s) split into %3 file(s), one for each key:</source>
        <translation>%1 von %2 Datei(en) in %3 Datei(en) geteilt, eine je Schlüssel:</translation>
    </message>
    <message>
        <source>%1 of %2 file(s) split into %3 file(s), one for each span of time:</source>
        <translation>%1 von %2 Datei(en) in %3 Datei(en) geteilt, eine je Zeitspanne:</translation>
    </message>
    <message>
        <source>Files for each span of time, each holding the lines read before the stop:</source>
        <translation>Dateien je Zeitspanne, jede mit den vor dem Anhalten gelesenen Zeilen:</translation>
    </message>
    <message>
        <source>Files for each key, each holding the lines read before the stop:</source>
        <translation>Dateien je Schlüssel, jede mit den vor dem Anhalten gelesenen Zeilen:</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n file(s)</source>
        <translation>
            <numerusform>%1: %n Datei</numerusform>
            <numerusform>%1: %n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 read (compressed), %2 written (before compression) in %3.</source>
        <translation>%1 gelesen (komprimiert), %2 geschrieben (vor der Kompression) in %3.</translation>
    </message>
    <message>
        <source>%1 read (compressed), %2 written in %3.</source>
        <translation>%1 gelesen (komprimiert), %2 geschrieben in %3.</translation>
    </message>
    <message>
        <source>%1 read, %2 written (before compression) in %3.</source>
        <translation>%1 gelesen, %2 geschrieben (vor der Kompression) in %3.</translation>
    </message>
    <message>
        <source>The names begin with the prefix &quot;%1&quot; (Output Options).</source>
        <translation>Die Namen beginnen mit dem Präfix &quot;%1&quot; (Ausgabeoptionen).</translation>
    </message>
    <message>
        <source>Compressed with %1: the names end in %2 (Output Options).</source>
        <translation>Mit %1 komprimiert: Die Namen enden auf %2 (Ausgabeoptionen).</translation>
    </message>
    <message>
        <source>To allow more, raise &quot;Most files&quot; in the Output Options and split again.</source>
        <translation>Um mehr zuzulassen, erhöhen Sie &quot;Max. Dateien&quot; in den Ausgabeoptionen und teilen Sie erneut.</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>%1 of %2 file(s) split into %3 file(s):</source>
        <translation>%1 von %2 Datei(en) in %3 Datei(en) geteilt:</translation>
    </message>
</context>
<context>
    <name>lattisaw::TimeRangeDialog</name>
    <message>
        <source>Time Window</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>e.g. 2024-05-06 13:00</source>
        <translation>z. B. 2024-05-06 13:00</translation>
    </message>
    <message>
        <source>Start of the time range</source>
        <translation>Beginn des Zeitraums</translation>
    </message>
    <message>
        <source>Only the lines whose time stamp is at or after this time are split, with the lines after them that have none. Empty: from the start of the file.</source>
        <translation>Nur die Zeilen, deren Zeitstempel zu oder nach diesem Zeitpunkt liegt, werden geteilt, mit den folgenden Zeilen ohne Zeitstempel. Leer: vom Anfang der Datei an.</translation>
    </message>
    <message>
        <source>e.g. 2024-05-06 14:00</source>
        <translation>z. B. 2024-05-06 14:00</translation>
    </message>
    <message>
        <source>End of the time range</source>
        <translation>Ende des Zeitraums</translation>
    </message>
    <message>
        <source>Lines whose time stamp is at or after this time are left out. Empty: up to the end of the file.</source>
        <translation>Zeilen, deren Zeitstempel zu oder nach diesem Zeitpunkt liegt, werden ausgelassen. Leer: bis zum Ende der Datei.</translation>
    </message>
    <message>
        <source>Only the lines whose time stamp lies in this range are split, with the lines after them that have none. A date, or a date and time, in UTC unless an offset such as +02:00 follows; leave a field empty to leave that end open.</source>
        <translation>Nur die Zeilen, deren Zeitstempel in diesem Zeitraum liegt, werden geteilt, mit den folgenden Zeilen ohne Zeitstempel. Ein Datum oder ein Datum mit Uhrzeit, in UTC, wenn kein Versatz wie +02:00 folgt; ein leeres Feld lässt dieses Ende offen.</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message>
        <source>&amp;Until:</source>
        <translation>&amp;Bis:</translation>
    </message>
</context>
</TS>
