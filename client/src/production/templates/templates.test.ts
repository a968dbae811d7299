import { describe, expect, it } from 'vitest';
import { questionChips, templateQuestions } from './questions';
import { questionGroup, templateGroup } from './iconGroups';
import { templateError, templateFields } from './templateForm';
import { briefHtml } from '../records';

describe('questions of a template', () => {
  it('are the level-2 and level-3 headings, trimmed, in order, without empty ones', () => {
    const html =
      '<h1>Brief de marca</h1><p>Intro</p><h2>  ¿Quién eres? </h2><p>x</p><h3><strong>Público</strong> ideal</h3>' +
      '<h2> </h2><h4>Detalle</h4><ul><li><h2>Dentro</h2></li></ul><h3>Fechas &amp; plazos</h3>';
    expect(templateQuestions(html)).toEqual(['¿Quién eres?', 'Público ideal', 'Dentro', 'Fechas & plazos']);
    expect(templateQuestions('')).toEqual([]);
  });

  it.each([
    [0, 0, 0],
    [8, 8, 0],
    [9, 8, 1],
    [12, 8, 4],
  ])('%i questions give %i chips and %i more', (n, chips, more) => {
    const questions = Array.from({ length: n }, (_, i) => `Pregunta ${i + 1}`);
    const got = questionChips(questions);
    expect(got.shown).toEqual(questions.slice(0, chips));
    expect(got.more).toBe(more);
  });

  it('reads the older section form as headings', () => {
    const html = briefHtml({
      sections: [{ title: 'Objetivo' }, { title: 'Presupuesto', placeholder: 'Cifra' }],
    });
    expect(templateQuestions(html)).toEqual(['Objetivo', 'Presupuesto']);
  });
});

describe('icon groups', () => {
  it.each([
    ['Brief de Branding', 'branding'],
    ['Identidad visual', 'branding'],
    ['Sitio corporativo', 'web'],
    ['Página de aterrizaje', 'web'],
    ['Campaña de verano', 'marketing'],
    ['Spot audiovisual', 'video'],
    ['Plan de REDES', 'social'],
    ['Pieza gráfica', 'design'],
    ['Diseño editorial', 'design'],
    ['Plantilla general', 'general'],
    // The first group wins: "marca" (branding) before "web".
    ['Marca web', 'branding'],
  ])('template %s → %s', (name, group) => expect(templateGroup(name)).toBe(group));

  it.each([
    ['¿Quién eres?', 'company'],
    ['Sobre la empresa', 'company'],
    ['Objetivos del proyecto', 'goals'],
    ['¿A quién le hablamos?', 'audience'],
    ['Tono y voz', 'style'],
    ['Alcance', 'scope'],
    ['Competencia', 'references'],
    ['Presupuesto estimado', 'budget'],
    ['Fecha de entrega', 'dates'],
    ['Mensaje clave', 'content'],
    ['Canales de difusión', 'channels'],
    ['Formato y tamaño', 'format'],
    ['Logo actual', 'brand'],
    ['KPI de éxito', 'measurement'],
    ['Redes sociales', 'social'],
    ['Instagram', 'social'],
    ['Concepto creativo', 'ideas'],
    ['Locación y talento', 'video'],
    ['Piezas finales', 'deliverables'],
    // "entrega" (dates) stands before "entregable".
    ['Entregables', 'dates'],
    ['Mapa del sitio', 'structure'],
    ['Funcionalidades', 'functions'],
    ['Dominio y hosting', 'technical'],
    ['Fotografías', 'images'],
    ['Documentos de apoyo', 'documents'],
    ['¿Algo más?', 'help'],
    // Earlier groups win: "público" (audience) before "social".
    ['Público en social', 'audience'],
  ])('question %s → %s', (text, group) => expect(questionGroup(text)).toBe(group));
});

describe('template save rules', () => {
  it.each([
    ['', '<h2>x</h2>', 'Pon un nombre a la plantilla.'],
    ['   ', '<h2>x</h2>', 'Pon un nombre a la plantilla.'],
    ['Marca', '<p></p>', 'La plantilla no puede estar vacía.'],
    ['Marca', '<p><img src="https://x.test/a.png"></p>', 'La plantilla no puede estar vacía.'],
    ['Marca', '<p>&nbsp;</p>', 'La plantilla no puede estar vacía.'],
    ['Marca', '<h2>¿Quién eres?</h2>', null],
  ])('name %j with %s → %s', (name, html, want) => expect(templateError({ name, html })).toBe(want));

  it('writes the trimmed name and the body form', () => {
    expect(templateFields({ name: '  Marca ', html: '<h2>x</h2>' })).toEqual({
      name: 'Marca',
      content: { body: '<h2>x</h2>' },
    });
  });
});
