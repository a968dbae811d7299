import { describe, expect, it } from 'vitest';
import { archiveCsv, archiveFileName, csvLine, downloadName, reportMonth } from './archive';
import type { LogEntry } from './logs';

describe('archive file', () => {
  it.each([
    [['a', 'b'], '"a","b"'],
    [['Ana "la jefa"', ''], '"Ana ""la jefa""",""'],
    [['x,y\nz'], '"x,y\nz"'],
  ])('quotes %j', (fields, line) => expect(csvLine(fields)).toBe(line));

  it('writes the header and one line per entry with its fallbacks', () => {
    const entries: LogEntry[] = [
      {
        id: '1', created_at: '2025-03-01T10:00:00Z', user_name: 'Ana "A"', user_email: 'ana@x.y', user_avatar: null,
        action: 'UPDATE', table_name: 'tasks', record_id: 'r', details: { title: 'T' }, size_bytes: 1,
      },
      {
        id: '2', created_at: '2025-03-01T10:00:00Z', user_name: null, user_email: null, user_avatar: null,
        action: 'LOGIN', table_name: 'auth', record_id: null, details: null, size_bytes: 0,
      },
    ];
    const lines = archiveCsv(entries).split('\n');
    expect(lines[0]).toBe('Fecha,Usuario,Email,Accion,Tabla,Detalles');
    expect(lines[1]).toMatch(/^"[^"]+","Ana ""A""","ana@x.y","UPDATE","tasks","\{""title"":""T""\}"$/);
    expect(lines[2]).toMatch(/,"Sistema","N\/A","LOGIN","auth","\{\}"$/);
    expect(lines).toHaveLength(3);
  });

  it.each([
    [new Date(2025, 2, 15), '2025-02'],
    [new Date(2025, 0, 1, 0, 5), '2024-12'],
    [new Date(2025, 11, 31, 23, 59), '2025-11'],
  ])('the report month of %s is %s', (now, month) => expect(reportMonth(now)).toBe(month));

  it('names the uploaded file and the downloaded one', () => {
    expect(archiveFileName('2025-02', 1700000000000)).toBe('vemra_audit_2025-02_1700000000000.csv');
    expect(downloadName('2025-02', 'http://h/a/backups/x.json')).toBe('vemra_audit_2025-02.json');
    expect(downloadName('2025-02', 'http://h/a/backups/x.csv')).toBe('vemra_audit_2025-02.csv');
  });
});
