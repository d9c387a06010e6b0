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
    <name>lattisaw::FileList</name>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
