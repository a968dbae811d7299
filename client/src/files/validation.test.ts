import { describe, expect, it } from 'vitest';
import { limitText, MB, partitionUploadFiles, UPLOAD_ACCEPT, uploadCategory, validateUploadFile } from './validation';

const file = (name: string, type: string, size = 10) => ({ name, type, size });
const OFFICE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

describe('validateUploadFile', () => {
  it.each([
    [file('clip.mp4', 'video/mp4'), 'Los archivos de video no están permitidos. Usá un enlace externo (YouTube, Vimeo, Spotify…).'],
    [file('song.mp3', 'audio/mpeg'), 'Los archivos de audio no están permitidos. Usá un enlace externo (YouTube, Vimeo, Spotify…).'],
    // the type check comes before the extension checks
    [file('clip.zip', 'video/mp4'), 'Los archivos de video no están permitidos. Usá un enlace externo (YouTube, Vimeo, Spotify…).'],
    [
      file('backup.ZIP', 'application/zip'),
      'Los archivos comprimidos (.zip) no están permitidos. Compartí el contenido directamente o usá un enlace de Drive o Dropbox.',
    ],
    [file('setup.exe', ''), 'Los archivos .exe no están permitidos por razones de seguridad.'],
    [file('x.foo', 'application/x-foo'), 'El tipo de archivo "application/x-foo" no está permitido.'],
    [file('x.foo', ''), 'El tipo de archivo ".foo" no está permitido.'],
    [file('Guion.docx', OFFICE, 60 * MB), '"Guion.docx" supera el límite de 50 MB para documentos Office.'],
    [file('foto.jpg', 'image/jpeg', 5 * MB + 1), '"foto.jpg" supera el límite de 5 MB para imágenes.'],
    [file('app.ico', 'image/x-icon', MB + 1), '"app.ico" supera el límite de 1 MB para iconos vectoriales.'],
  ])('refuses %o', (f, message) => {
    expect(validateUploadFile(f)).toBe(message);
  });

  it.each([
    file('foto.jpg', 'image/jpeg', 5 * MB),
    file('logo.sketch', '', 100 * MB),
    file('font.woff2', 'application/octet-stream', 5 * MB),
    file('blob.bin', 'application/octet-stream', 50 * MB),
  ])('accepts %o up to its limit', (f) => {
    expect(validateUploadFile(f)).toBeNull();
  });
});

describe('uploadCategory', () => {
  it.each([
    [file('a.PNG', 'IMAGE/PNG'), 'image'],
    [file('font.ttf', 'text/plain'), 'font'],
    [file('art.psd', 'image/png'), 'design'],
    [file('a.pdf', 'application/pdf'), 'pdf'],
    [file('anim.json', 'application/json'), 'animation'],
    [file('notes.md', 'text/markdown'), 'text'],
    // advertised extensions browsers give no type for
    [file('scene.glb', ''), 'model3d'],
    [file('scene.fbx', ''), 'model3d'],
    [file('app.icns', ''), 'icon'],
    [file('photo.jpeg', 'application/x-unknown'), 'image'],
    [file('noext', ''), null],
  ])('%o is %s', (f, category) => {
    expect(uploadCategory(f)).toBe(category);
  });
});

it('writes limits in MB, and KB below one megabyte', () => {
  expect([limitText(50 * MB), limitText(MB), limitText(512 * 1024), limitText(1500)]).toEqual([
    '50 MB',
    '1 MB',
    '512 KB',
    '1 KB',
  ]);
});

it('partitions a batch keeping the order of files and messages', () => {
  const batch = [file('a.png', 'image/png'), file('b.exe', ''), file('c.pdf', 'application/pdf'), file('d.rar', '')];
  const { valid, errors } = partitionUploadFiles(batch);
  expect(valid.map((f) => f.name)).toEqual(['a.png', 'c.pdf']);
  expect(errors).toEqual([
    'Los archivos .exe no están permitidos por razones de seguridad.',
    'Los archivos comprimidos (.rar) no están permitidos. Compartí el contenido directamente o usá un enlace de Drive o Dropbox.',
  ]);
});

it('offers every listed type and the extra extensions in the chooser', () => {
  const accept = UPLOAD_ACCEPT.split(',');
  expect(accept).toEqual(expect.arrayContaining(['image/heif', 'application/font-woff2', '.fbx', '.pptx', '.woff2']));
});
